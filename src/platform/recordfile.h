#pragma once

#include <QByteArray>
#include <QString>

// Reads a small file of records, each ended by one delimiter byte, without
// trusting what its name points to: only a regular file (links followed) is
// read, it is opened without waiting, so a FIFO put in its place after the
// check cannot hang the caller, and it is read in chunks that stop at the
// first limit reached. A file named by the user can be anything: a movie, a
// device, a pipe nobody writes to, a sparse file of terabytes.
namespace recordfile {

struct Limits {
    char delimiter = '\r';
    qsizetype maxRecords = 1;     // reading stops right after this many delimiters
    qsizetype maxRecordBytes = 1; // a longer run without a delimiter is no record
    qsizetype maxBytes = 1;       // more than this before maxRecords: too large
};

enum class Status {
    Ok,            // bytes run to the end of the file or to the last record allowed
    CannotOpen,    // missing, not permitted, ...
    NotRegular,    // a folder, pipe, device or socket
    ReadError,     // a read failed partway
    RecordTooLong, // a run of more than maxRecordBytes without a delimiter
    TooLarge,      // more than maxBytes before maxRecords delimiters
    NoAnswer,      // the storage did not answer in time
};

struct Result {
    Status status = Status::CannotOpen;
    QByteArray bytes;      // empty unless Ok
    qsizetype records = 0; // delimiters in bytes
    int error = 0;         // the system's error number for CannotOpen and ReadError
};

Result read(const QString &path, const Limits &limits);
// read() on a worker, given up after fs::fileLimitMs (NoAnswer): for the
// window thread, which must never wait on storage.
Result readWithin(const QString &path, const Limits &limits);

} // namespace recordfile
