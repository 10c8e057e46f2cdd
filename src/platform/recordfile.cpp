// POSIX: stat, then open without blocking, fstat the descriptor and read.

#include "recordfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recordfile {

namespace {

constexpr qsizetype chunkBytes = 64 * 1024;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

Result failed(Status status, int error = 0)
{
    Result r;
    r.status = status;
    r.error = error;
    return r;
}

} // namespace

Result read(const QString &path, const Limits &limits)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Opening a device can have effects of its own; the type is checked first.
    if (::stat(name.constData(), &st) != 0)
        return failed(Status::CannotOpen, errno);
    if (!S_ISREG(st.st_mode))
        return failed(Status::NotRegular);

    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failed(Status::CannotOpen, errno);
    const Descriptor file(fd);
    // What was checked above may have been swapped since.
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return failed(Status::NotRegular);

    Result result;
    result.status = Status::Ok;
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    qsizetype recordStart = 0; // offset in result.bytes
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk.data(), size_t(chunk.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed(Status::ReadError, errno);
        }
        if (n == 0)
            break;
        const char *const begin = chunk.constData();
        const char *const end = begin + n;
        const qsizetype base = result.bytes.size();
        const char *p = begin;
        qsizetype keep = n;
        while (p < end) {
            const auto *d =
                static_cast<const char *>(std::memchr(p, limits.delimiter, size_t(end - p)));
            if (!d)
                break;
            const qsizetype at = base + (d - begin);
            if (at - recordStart > limits.maxRecordBytes)
                return failed(Status::RecordTooLong);
            recordStart = at + 1;
            p = d + 1;
            if (++result.records == limits.maxRecords) {
                keep = p - begin;
                break;
            }
        }
        result.bytes.append(begin, keep);
        if (result.records == limits.maxRecords)
            return result;
        if (result.bytes.size() - recordStart > limits.maxRecordBytes)
            return failed(Status::RecordTooLong);
        if (result.bytes.size() > limits.maxBytes)
            return failed(Status::TooLarge);
    }
    return result;
}

} // namespace recordfile
