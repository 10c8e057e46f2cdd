// Links one library whole; see CMakeLists.txt.
int main()
{
    return 0;
}
