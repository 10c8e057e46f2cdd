#pragma once

#include "fakefs.h"

#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QStringList>
#include <QTest>

#include <unistd.h>

// Folder trees the song search cannot read in full, and how a search for
// "mp3" from their top ends. The search's own tests and the editor's run the
// same rows, so both layers are held to one outcome.
struct SearchTree {
    QStringList files;      // below the top; "../" reaches out of the tree
    QStringList unreadable; // folders the fake file system refuses
    QStringList hanging;    // folders whose listing never comes
    QStringList links;      // "name=target": a symbolic link below the top
    QString folder;         // where the file list ends, "." the top
    int count = 0;          // files the file list then shows
    QStringList seen;       // every file looked at, each once per walk
    QStringList notRead;    // no folder read at or below these
};
Q_DECLARE_METATYPE(SearchTree)

namespace searchtrees {

inline void addRows()
{
    QTest::addColumn<SearchTree>("tree");
    // Root meets permissions that stop nothing: the fake file system refuses.
    QTest::newRow("unreadable folder")
        << SearchTree{{"bad/song.mp3", "bad/deeper/x.mp3", "good/song.mp3", "zz.txt"},
                      {"bad"},
                      {},
                      {},
                      "good",
                      1,
                      {"good/song.mp3", "zz.txt"},
                      {"bad/deeper"}};
    QTest::newRow("folder that does not answer")
        << SearchTree{{"a/song.mp3", "slow/x.mp3", "slow/deeper/y.mp3", "top.txt"},
                      {},
                      {"slow"},
                      {},
                      "a",
                      1,
                      {"a/song.mp3", "top.txt"},
                      {"slow/deeper"}};
    // Links back up the tree and to the folder itself end; one out of the
    // tree is followed to what it names (matched by the second walk only,
    // so it has the last word whatever order the folders come in).
    QTest::newRow("link loop") << SearchTree{{"a/song.mp3", "a/b/x.txt"},
                                             {},
                                             {},
                                             {"a/b/up=../..", "a/here=."},
                                             "a",
                                             1,
                                             {"a/song.mp3", "a/b/x.txt"},
                                             {"a/b/up/", "a/here/"}};
    QTest::newRow("link out of the tree")
        << SearchTree{{"a/song.mp3", "a/b/x.txt", "../outside/mp3 outside.avi"},
                      {},
                      {},
                      {"a/b/up=../..", "zext=../outside"},
                      "zext",
                      1,
                      {"a/song.mp3", "a/b/x.txt", "zext/mp3 outside.avi"},
                      {"a/b/up/"}};
}

// Makes the tree below top (whose parent must be the test's own) and puts
// its faults into fake; a failed step returns false.
inline bool build(const SearchTree &tree, const QString &top, FakeFs &fake)
{
    for (const QString &file : tree.files) {
        const QString path = QDir::cleanPath(top + u'/' + file);
        QDir().mkpath(path.section(u'/', 0, -2));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
    }
    for (const QString &link : tree.links) {
        const QByteArray name = QFile::encodeName(top + u'/' + link.section(u'=', 0, 0));
        if (::symlink(link.section(u'=', 1).toUtf8().constData(), name.constData()) != 0)
            return false;
    }
    for (const QString &folder : tree.unreadable)
        fake.makeUnreadable(top + u'/' + folder);
    for (const QString &folder : tree.hanging)
        fake.hang(top + u'/' + folder);
    return true;
}

// Paths below top, sorted.
inline QStringList below(const QString &top, const QStringList &relative)
{
    QStringList out;
    for (const QString &p : relative)
        out << (p == u"." ? top : top + u'/' + p);
    out.sort();
    return out;
}

// The first folder read at or below one of notRead, or empty.
inline QString readWhereItMustNot(const SearchTree &tree, const QString &top,
                                  const QStringList &reads)
{
    for (const QString &no : tree.notRead) {
        const QString path = top + u'/' + no;
        for (const QString &read : reads) {
            if (read == path || read.startsWith(path.endsWith(u'/') ? path : path + u'/'))
                return read;
        }
    }
    return {};
}

} // namespace searchtrees
