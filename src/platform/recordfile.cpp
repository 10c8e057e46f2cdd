// Reading in chunks that stop at the first limit; the file itself comes from
// the file-system layer.

#include "recordfile.h"

#include "filesystem.h"
#include "filesystemwait.h"

#include <cstring>
#include <memory>

namespace recordfile {

namespace {

constexpr qsizetype chunkBytes = 64 * 1024;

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
    fs::RegularFile file(path);
    switch (file.status()) {
    case fs::RegularFile::Status::Ok:
        break;
    case fs::RegularFile::Status::CannotOpen:
        return failed(Status::CannotOpen, file.error());
    case fs::RegularFile::Status::NotRegular:
        return failed(Status::NotRegular);
    }

    Result result;
    result.status = Status::Ok;
    // Left uninitialized, as only the n bytes a read has filled are looked at.
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    // Kept across chunks, so a record split between two reads is measured from its true start.
    qsizetype recordStart = 0; // offset in result.bytes
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return failed(Status::ReadError, file.error());
        // A last record without a delimiter stays in bytes but is not counted in records.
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
            // The delimiter itself is not counted: with recordStart 10 and maxRecordBytes 4, one
            // at offset 14 passes and one at 15 fails.
            if (at - recordStart > limits.maxRecordBytes)
                return failed(Status::RecordTooLong);
            recordStart = at + 1;
            p = d + 1;
            if (++result.records == limits.maxRecords) {
                // Bytes after the last record allowed are dropped: with maxRecords 2, a first
                // chunk of a\rb\rc keeps 4 bytes.
                keep = p - begin;
                break;
            }
        }
        result.bytes.append(begin, keep);
        if (result.records == limits.maxRecords)
            return result;
        // The unfinished record is measured before the next read, so a long file without
        // delimiters is not read to its end.
        if (result.bytes.size() - recordStart > limits.maxRecordBytes)
            return failed(Status::RecordTooLong);
        if (result.bytes.size() > limits.maxBytes)
            return failed(Status::TooLarge);
    }
    return result;
}

Result readWithin(const QString &path, const Limits &limits)
{
    // Shared with the worker, which may still write here after the wait was given up and this
    // function has returned.
    auto result = std::make_shared<Result>();
    if (!fs::runWithin(path, fs::fileLimitMs,
                       [path, limits, result](const fs::Claim &) { *result = read(path, limits); }))
        return failed(Status::NoAnswer);
    return std::move(*result);
}

} // namespace recordfile
