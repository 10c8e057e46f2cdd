#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <compare>
#include <functional>
#include <optional>

// The one way the program looks at folders and files: the browsing lists,
// the song search and the player all go through here, with one rule for
// hidden entries and one kind of path.
//
// Paths are native text: "C:\KTV" on Windows, "/home/ktv" elsewhere; a
// drive's root keeps its separator ("C:\", "/"). On POSIX systems a name is
// bytes, and its text is the lossless one of nativename.h: it turns back into
// the same bytes wherever a file is opened, and into readable text (fs::display)
// only where it is shown.
//
// Hidden entries (a name starting with a dot on POSIX, the hidden attribute
// on Windows) are left out of every listing, for browsing and search alike.
namespace fs {

// A folder's identity on its device, so that a walk can tell a folder it has
// been through already by another link.
struct FolderId {
    unsigned long long dev = 0, ino = 0;
    auto operator<=>(const FolderId &) const = default;
};

// What one reading of a folder found, in the order the file system gave it.
// Names only; a link to a folder counts as a folder, a dangling link as a file.
struct Listing {
    FolderId id;
    QStringList folders;
    QStringList files;
};

// The same with names as the file system's bytes, each ended by a zero byte
// in one block: a walk over many names that shows few of them decodes only
// those (nativename::fromBytes gives the text list() would).
struct ByteListing {
    FolderId id;
    QByteArray names;
    QList<int> folders, files; // where each name starts in names
    QByteArrayView name(int at) const { return QByteArrayView(names.constData() + at); }
};

struct Drive {
    QString root;  // where the drive's folders start
    QString label; // readable name, may be empty
    bool ready = true;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The drives as the system's table of mounts names them, without asking
    // any of them, so it never waits: the drive letters on Windows; elsewhere
    // "/" first, then the mounted volumes. A label here is a guess and ready
    // stays true; check() tells.
    virtual QList<Drive> mounts();
    // Asks one drive for its label and whether it answers; nothing when its
    // root is no folder (a single file bound into the tree). May wait on
    // storage that does not answer: never call it on the window thread.
    virtual std::optional<Drive> check(const Drive &drive);
    // mounts(), each checked. May wait as check() does.
    QList<Drive> drives();
    // The subfolders and files of a folder, or nothing when it cannot be read
    // (missing, not a folder, no permission, drive not ready). May wait on
    // storage that does not answer: never call it on the window thread.
    virtual std::optional<Listing> list(const QString &folder);
    // list() with names as bytes. A file system that only overrides list()
    // is read through it; the real one reads the bytes without decoding.
    virtual std::optional<ByteListing> listBytes(const QString &folder);
    // The bytes that open the existing regular file a path names, or nothing
    // when there is none. A path that does not exist as the bytes of its text
    // is tried with each missing name's GB18030 bytes, so a list written on
    // Chinese Windows plays from a copy whose names kept their GBK bytes.
    virtual QByteArray openable(const QString &path);

    // The storage a path lies on: the mount it is under, from the table of
    // mounts, so it never waits. Storage stops answering as a whole: once a
    // read of it is stuck, others there would get stuck too.
    virtual QString storageOf(const QString &path);

    // What a path names, links followed. May wait on storage that does not
    // answer: never call it on the window thread.
    enum class Kind { Missing, File, Folder, Other };
    virtual Kind kind(const QString &path);

    // Puts bytes in a file's place without ever leaving it part-written: they
    // go to a new file beside it, every write checked and flushed to storage,
    // and only then does the new file take the old one's name in one step.
    // proceed() is asked right before that step; false leaves the old file.
    // On any failure the old file is untouched and the new one removed.
    // Returns 0, or the system's error number (ECANCELED when proceed() said
    // no). May wait on storage: never call it on the window thread.
    virtual int replaceFile(const QString &path, const QByteArray &bytes,
                            const std::function<bool()> &proceed);

    // The file system in use; setCurrent(nullptr) goes back to the real one.
    // The caller keeps ownership.
    static FileSystem &current();
    static void setCurrent(FileSystem *fileSystem);
};

// A file opened for reading only when it is a regular file (links followed).
// Its type is checked before it is opened, and it is opened without waiting,
// so a device, or a FIFO nobody writes to put in its place, is never read.
class RegularFile {
public:
    enum class Status { Ok, CannotOpen, NotRegular };
    explicit RegularFile(const QString &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    Status status() const { return m_status; }
    int error() const { return m_error; } // the system's error number
    // Up to size bytes; 0 at the end, -1 when reading failed (error() tells).
    qint64 read(char *buffer, qint64 size);
    // The file's size, or -1.
    qint64 size();
    // Moves to offset from the start; false when that failed.
    bool seek(qint64 offset);

private:
    int m_handle = -1;
    Status m_status = Status::CannotOpen;
    int m_error = 0;
};

// Whether a directory entry's name is hidden (POSIX: starts with a dot).
bool isHidden(const QString &name);

// Readable text of a name or path, for the screen only.
QString display(const QString &text);

// Helpers on native paths.
QString join(const QString &folder, const QString &name);
QString parentOf(const QString &path); // empty at a root
bool isRoot(const QString &path);
// The root of the drive a path lies on: the longest drive root it starts
// with, else the path's own root.
QString driveOf(const QString &path, const QList<Drive> &drives);
// Whether two paths name the same place, letter case counting only where
// the file system counts it.
bool samePath(const QString &a, const QString &b);

} // namespace fs
