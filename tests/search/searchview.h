#pragma once

// The song search over a view that records what it is shown, on temporary
// folder trees.
#include "editor/search/songsearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <functional>

namespace searchtest {

inline const QString busy = QStringLiteral("请稍候,正在搜索...");
inline const QString ready = QStringLiteral("就绪");
inline const QString start = QStringLiteral("(start)");

// What happened, kept apart from the view so that it outlives it.
struct Log {
    QStringList seen;      // panel 2 each time events ran
    QStringList state;     // panel 1 each time events ran
    QStringList filePaths; // every folder the file list was set to
    std::function<void()> onEvents;
    bool viewGone = false;
};

class FakeView : public search::SearchView {
public:
    explicit FakeView(Log &log) : log(&log) {}
    ~FakeView() override { log->viewGone = true; }

    QString k, dir;
    QString filePath = start, fileName;
    QString panel[4];

    QString keyword() override { return k; }
    QString dirPath() override { return dir; }
    void setFilePath(const QString &path) override
    {
        filePath = path;
        log->filePaths << path;
    }
    void setFileName(const QString &name) override { fileName = name; }
    int fileCount() override
    {
        return int(QDir(filePath).entryList(QDir::Files | QDir::Hidden | QDir::System).size());
    }
    void setPanel(int i, const QString &text) override
    {
        QVERIFY(i >= 1 && i <= 3);
        panel[i] = text;
    }
    void processEvents() override
    {
        Log *l = log;
        l->seen << panel[2];
        l->state << panel[1];
        if (l->onEvents)
            l->onEvents(); // may destroy this view: nothing after it
    }

    Log *log;
};

// The view and the search over it, as the editor holds them; the search
// goes first when both go.
constexpr int kOwnInterval = -1; // the search's own event interval
struct Searching {
    Searching(Log &log, const QString &keyword, const QString &dir, int interval = 0)
        : view(log), s(view)
    {
        view.k = keyword;
        view.dir = dir;
        if (interval != kOwnInterval)
            s.setEventInterval(interval);
    }
    FakeView view;
    search::SongSearch s;
};

// Files (and folders, ending in "/") below root.
inline void make(const QString &root, const QStringList &paths)
{
    for (const QString &p : paths) {
        const QString full = root + "/" + p;
        if (p.endsWith('/')) {
            QVERIFY(QDir().mkpath(full));
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(full).path()));
            QFile f(full);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
}

inline QStringList filesBelow(const QString &root, const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths) {
        if (!p.endsWith('/'))
            out << root + "/" + p;
    }
    out.sort();
    return out;
}

inline QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace searchtest

using searchtest::busy;
using searchtest::FakeView;
using searchtest::kOwnInterval;
using searchtest::Log;
using searchtest::ready;
using searchtest::Searching;
using searchtest::start;
