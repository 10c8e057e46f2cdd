// Opens a 32,767-entry GB18030 play list of Chinese paths into the store and
// both list views, and compares that with only reading and decoding the file.

#include "platform/commondialog.h"
#include "playlist/codepage.h"
#include "playlist/listview.h"
#include "playlist/module1.h"
#include "playlist/playlistmodel.h"
#include "playlist/storeviews.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds count distinct paths by stepping through the word lists at different rates, with the
// index i itself in the name to keep any two from being equal. For i = 7 the picks are singer 7,
// title 7 / 7 = 1, kind 7 % 4 = 3 and extension 7 % 5 = 2, so the name ends in "晴天 - MTV 7.avi".
QStringList realisticPaths(int count)
{
    const QStringList singers{"周杰伦", "邓丽君", "王菲",   "张学友", "刘德华", "蔡依林",
                              "陈奕迅", "孙燕姿", "林俊杰", "梁静茹", "五月天", "莫文蔚"};
    const QStringList titles{"月亮代表我的心", "晴天",   "红豆", "吻别",  "忘情水", "甜蜜蜜",
                             "十年",           "遇见",   "江南", "勇气",  "倔强",   "爱情转移",
                             "后来",           "小幸运", "稻香", "青花瓷"};
    const QStringList kinds{"原唱", "伴唱", "现场版", "MTV"};
    const QStringList exts{".mpg", ".vob", ".avi", ".dat", ".mkv"};
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        out << QStringLiteral("D:\\KTV曲库\\华语\\%1\\%2 - %3 %4%5")
                   .arg(singers[i % singers.size()], titles[(i / 7) % titles.size()],
                        kinds[i % kinds.size()])
                   .arg(i)
                   .arg(exts[i % exts.size()]);
    }
    return out;
}

// Takes its own copy, so sorting leaves the caller's run order alone. The vector must not be
// empty; with 15 runs the result is v[7], and an even count would give the upper of the two middle
// values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before QApplication is constructed, which picks the platform plugin then. A
    // non-empty value already in the environment is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.drb"));
    {
        // The enclosing block ends f's life, which flushes and closes the file before anything
        // reads it back.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(Module1::listFileBytes(realisticPaths(Module1::maxEntries)));
    }

    PlaylistModel rows;
    ListView listMain(&rows);
    ListView editorList(&rows);
    listMain.resize(249, 114);
    editorList.resize(185, 194);
    listMain.show();
    editorList.show();
    CommonDialog dialog;
    // Answers each request with the path at once, so Open needs no user.
    dialog.setResponder([&](const CommonDialog::Request &) { return file; });
    // The two views and the dialog, as the windows give them.
    struct Views final : StoreViews {
        PlaylistModel *model;
        ListView *list;
        CommonDialog *fileDialog;
        PlaylistModel *rows() override { return model; }
        ListView *editorList() override { return list; }
        QString listName() override { return {}; }
        QString folderPath() override { return {}; }
        QString fileName() override { return {}; }
        void setPlayerFile(const QString &) override {}
        CommonDialog *dialog() override { return fileDialog; }
        QWidget *window() override { return nullptr; }
    } views;
    views.model = &rows;
    views.list = &editorList;
    views.fileDialog = &dialog;
    Module1::install(&views);

    const int runs = 15;
    std::vector<double> alone, open;
    // Sums the decoded lengths so the decoding has a used result; zero at the end fails the run.
    qsizetype sink = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        sink += codepage::decode(f.readAll()).size();
        alone.push_back(t.nsecsElapsed() / 1e6);

        Module1::listcmd(QStringLiteral("Clear"));
        // Handles the events left by Clear before the timer restarts, so their cost is not counted
        // as part of Open.
        QApplication::processEvents();
        t.restart();
        Module1::listcmd(QStringLiteral("Open"));
        QApplication::processEvents(); // lets both views lay out and paint
        open.push_back(t.nsecsElapsed() / 1e6);
    }
    // Checks the rows left by the last run only.
    if (rows.rowCount() != Module1::maxEntries || sink == 0)
        return 1;
    const double a = median(alone), o = median(open);
    std::printf("entries: %d, file: %lld bytes\n", Module1::maxEntries,
                static_cast<long long>(QFile(file).size()));
    std::printf("read and decode alone: %.2f ms (median of %d)\n", a, runs);
    std::printf("open into store and both views: %.2f ms (median of %d)\n", o, runs);
    // The goal is only printed: a slower result still exits with 0.
    std::printf("ratio: %.2fx (goal: under 50 ms and within 5x)\n", o / a);
    return 0;
}
