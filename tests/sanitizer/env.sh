# Sanitizer settings for running the tests and the fuzzers: sourced by
# scripts/test.sh and scripts/fuzz.sh.
sanitizer_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Any report ends the process with an error, so the test fails; leaks are
# looked for at exit, except those of system libraries listed in lsan.supp.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$sanitizer_dir/lsan.supp:print_suppressions=0"
if command -v llvm-symbolizer-14 >/dev/null; then
  ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer-14)"
  export ASAN_SYMBOLIZER_PATH
fi
