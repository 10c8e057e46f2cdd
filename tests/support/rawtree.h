#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Files and folders named by raw bytes, as the kernel takes names. QFile and
// QDir go through decoded names and cannot reach (or remove) a name that is
// not UTF-8, such as the GBK names on old Chinese Windows discs.
namespace rawtree {

// Sample names: the bytes on the disc and the text the program shows.
struct Name {
    QByteArray bytes;
    QString text;
};
inline const Name gbkFolder{"\xB8\xE8", QStringLiteral("歌")};
inline const Name gbkSong{"\xD4\xC2\xC1\xC1\xCD\xE5.mpg", QStringLiteral("月亮湾.mpg")};
// Neither UTF-8 nor GB18030: shown however the decoder manages.
inline const QByteArray noText("\xFF\xFE\x80.mp3");

// Writes bytes to the file at path, making the folders on the way; a path
// ending in '/' makes the folders only. False when any step fails.
bool put(const QByteArray &path, const QByteArray &bytes = {});

// True when there is an entry at path, even a link that leads nowhere.
bool exists(const QByteArray &path);

// Removes path and everything below it, by raw names and without following
// links. True when nothing is left at path.
bool remove(const QByteArray &path);

// A temporary folder whose whole tree, raw names included, goes at its end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    Q_DISABLE_COPY_MOVE(TempDir)

    bool isValid() const { return m_dir.isValid(); }
    // The folder's canonical path: in bytes, and as the program names it.
    QByteArray path() const { return m_path; }
    QString decodedPath() const;
    // path() + '/' + relative.
    QByteArray filePath(const QByteArray &relative) const { return m_path + '/' + relative; }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

} // namespace rawtree
