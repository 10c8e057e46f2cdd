// Searches a tree of 100,000 files in about 1,000 folders through the real
// editor (its status bar, file list and event processing, the main window
// beside it) and compares that with two bare walks of the same tree.

#include "editor/browselists.h"
#include "editor/editorstate.h"
#include "editor/editorwidgets.h"
#include "editor/frmedit.h"
#include "editor/search/songsearch.h"
#include "editor/search/wildcard.h"
#include "platform/filesystemwait.h"
#include "platform/treeread.h"
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int singers = 10, albums = 100, perFolder = 100;

// 10 singers x 100 albums x 100 songs; "晴天" is one title in 400.
bool makeTree(const QString &root)
{
    const QStringList names{"周杰伦", "邓丽君", "王菲",   "张学友", "刘德华",
                            "蔡依林", "陈奕迅", "孙燕姿", "林俊杰", "梁静茹"};
    const QStringList words{"月亮", "红豆", "吻别", "忘情水", "甜蜜蜜", "十年",   "遇见",
                            "江南", "勇气", "倔强", "后来",   "稻香",   "青花瓷", "小幸运",
                            "爱情", "故乡", "夜曲", "星空",   "雨天",   "花海"};
    const QStringList kinds{"原唱", "伴唱", "现场版", "MTV"};
    const QStringList exts{".mpg", ".vob", ".avi", ".dat", ".mkv", ".mp3"};
    int n = 0;
    for (int s = 0; s < singers; ++s) {
        for (int a = 0; a < albums; ++a) {
            const QString folder =
                QStringLiteral("%1/%2/专辑%3").arg(root, names[s]).arg(a + 1, 3, 10, QChar('0'));
            if (!QDir().mkpath(folder))
                return false;
            const QByteArray base = QFile::encodeName(folder) + '/';
            for (int f = 0; f < perFolder; ++f, ++n) {
                const QString title =
                    n % 400 == 7 ? QStringLiteral("晴天")
                                 : words[n % words.size()] + words[(n / 20) % words.size()];
                const QString name = QStringLiteral("%1 - %2 %3 %4%5")
                                         .arg(names[s], title, kinds[n % kinds.size()])
                                         .arg(n)
                                         .arg(exts[n % exts.size()]);
                const int fd = ::open((base + name.toUtf8()).constData(), O_CREAT | O_WRONLY, 0644);
                if (fd < 0)
                    return false;
                ::close(fd);
            }
        }
    }
    return true;
}

// Counts what the real editor does while a search runs: file list fills,
// status bar paints, and the time spent letting events run.
class EditorWatch : public QObject {
public:
    explicit EditorWatch(FrmEdit *e) : edit(e)
    {
        QObject::connect(e->File1, &FileListBox::PathChange, this, [this] { ++fills; });
        e->StatusBar1->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    void reset() { fills = paints = 0; }

    FrmEdit *edit;
    int fills = 0, paints = 0;
};

long bareWalkStd(const QString &root)
{
    long n = 0;
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(QFile::encodeName(root).toStdString(),
                                                    fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it)
        n += !it->is_directory();
    return n;
}

// The parts of a search, for finding where its time goes: a walk that only
// reads names as bytes, one through the file system layer's list() on this
// thread, one through listWithin() and its workers, and the search's own
// reads (fs::TreeRead) with no name looked at.
long rawWalk(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    long n = 0;
    QList<QByteArray> subs;
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        if (e->d_type == DT_DIR)
            subs << folder + '/' + e->d_name;
        else
            ++n;
    }
    ::closedir(dir);
    for (const QByteArray &sub : subs)
        n += rawWalk(sub);
    return n;
}

long listWalk(const QString &folder)
{
    const std::optional<fs::Listing> l = fs::FileSystem::current().list(folder);
    long n = l ? l->files.size() : 0;
    for (const QString &sub : l ? l->folders : QStringList())
        n += listWalk(fs::join(folder, sub));
    return n;
}

long layerWalk(const QString &folder)
{
    const std::optional<fs::Listing> l = fs::listWithin(folder);
    long n = l ? l->files.size() : 0;
    for (const QString &sub : l ? l->folders : QStringList())
        n += layerWalk(fs::join(folder, sub));
    return n;
}

long treeWalk(const QString &root)
{
    fs::TreeRead tree({root, QString()}, false);
    fs::TreeRead::Entry e;
    long n = 0;
    while (tree.next(e))
        n += e.listing ? e.listing->files.size() : 0;
    return n;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F> double ms(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform reports what it cannot do with windows; keep the
    // output readable.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) {
        if (!msg.contains(QLatin1String("propagateSizeHints")) &&
            !msg.contains(QLatin1String("raise()")))
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString root = QDir::cleanPath(tmp.path());
    QElapsedTimer made;
    made.start();
    if (!makeTree(root))
        return 1;
    const long total = long(singers) * albums * perFolder;
    std::printf("tree: %ld files in %d folders, made in %.1f s\n", total,
                1 + singers + singers * albums, made.elapsed() / 1e3);

    // The program as it runs: the main window with its timers and an idle
    // player, and the editor opened from it, browsed to the tree.
    MpvPlayer::Options options;
    options.nullOutput = true;
    auto main = std::make_unique<FrmMain>(new MpvPlayer(options));
    wireStore(main.get(), installEditor(main.get()));
    main->show();
    main->Command2->click();
    FrmEdit *edit = main->findChild<FrmEdit *>();
    if (!edit || !edit->Dir1->setPath(root))
        return 1;
    EditorWatch watch(edit);
    auto search = [&](const QString &keyword) {
        edit->Text1->setText(keyword);
        watch.reset();
        QElapsedTimer t;
        t.start();
        edit->CmdSearch->click();
        return t.nsecsElapsed() / 1e6;
    };

    // Each run times the anchor, two bare std::filesystem walks, and the
    // editor's search right after it, so both meet the same load; the ratio
    // is taken within each run.
    const int runs = 5;
    std::vector<double> bareStd, rare, common, none, ratios, raw, listed, layer, ahead;
    long sink = 0;
    int rareFills = 0, commonFills = 0, rarePaints = 0;
    QString rareResult;
    const QByteArray rootBytes = QFile::encodeName(root);
    for (int r = -1; r < runs; ++r) { // run -1 warms the caches
        const double b1 = ms([&] { sink += bareWalkStd(root) + bareWalkStd(root); });
        const double s1 = search(QStringLiteral("晴天"));
        rareFills = watch.fills;
        rarePaints = watch.paints;
        rareResult = edit->StatusBar1->panelText(3);
        const double s2 = search(QStringLiteral("mp3"));
        commonFills = watch.fills;
        const double s3 = search(QStringLiteral("不存在的歌"));
        const double p1 = ms([&] { sink += rawWalk(rootBytes) + rawWalk(rootBytes); });
        const double p2 = ms([&] { sink += listWalk(root) + listWalk(root); });
        const double p3 = ms([&] { sink += layerWalk(root) + layerWalk(root); });
        const double p4 = ms([&] { sink += treeWalk(root) + treeWalk(root); });
        if (r < 0)
            continue;
        std::printf("run %d: two bare std::filesystem walks %.1f ms, editor search \"晴天\" %.1f "
                    "ms, ratio %.2fx\n",
                    r + 1, b1, s1, s1 / b1);
        bareStd.push_back(b1);
        rare.push_back(s1);
        common.push_back(s2);
        none.push_back(s3);
        ratios.push_back(s1 / b1);
        raw.push_back(p1);
        listed.push_back(p2);
        layer.push_back(p3);
        ahead.push_back(p4);
    }
    if (sink != 5 * 2 * total * (runs + 1) || edit->StatusBar1->panelText(1) != "就绪")
        return 1;

    const double bs = median(bareStd), sr = median(rare), sc = median(common);
    std::printf("two bare walks, std::filesystem: %.1f ms (%.0f files/s)\n", bs,
                2 * total / bs * 1e3);
    std::printf("parts: two walks reading names as bytes %.1f ms; through list() on this "
                "thread %.1f ms; through listWithin() %.1f ms; read ahead by fs::TreeRead, "
                "names not looked at, %.1f ms\n",
                median(raw), median(listed), median(layer), median(ahead));
    std::printf("editor search \"晴天\" (%s, file list moved %d times, status bar painted %d "
                "times): %.1f ms (%.0f files/s)\n",
                qPrintable(rareResult), rareFills, rarePaints, sr, 2 * total / sr * 1e3);
    std::printf("editor search \"mp3\" (a match in every folder, file list moved %d times): "
                "%.1f ms\n",
                commonFills, sc);
    std::printf("editor search with no match: %.1f ms\n", median(none));
    std::printf("ratio editor search / bare std::filesystem walks, median of %d runs: %.2fx "
                "(goal: at most 0.8x)\n",
                runs, median(ratios));

    // For comparison, events (and the status texts) after every file, on one
    // singer's tenth of the tree: on all of it this takes about a minute.
    const QString part = root + QStringLiteral("/周杰伦");
    const double partBare = ms([&] { sink += bareWalkStd(part) + bareWalkStd(part); });
    edit->songSearch.setEventInterval(0);
    if (!edit->Dir1->setPath(part))
        return 1;
    const double every = search(QStringLiteral("晴天"));
    std::printf("editor search \"晴天\" in %ld files with events after every file (status bar "
                "painted %d times): %.1f ms, %.1fx the bare walks of those files\n",
                total / singers, watch.paints, every, every / partBare);

    const QString name(10000, u'a');
    const QString pattern = QStringLiteral("*a*a*a*a*a*a*a*a*b");
    bool matched = false;
    const int calls = 100;
    const double pm = ms([&] {
        for (int i = 0; i < calls; ++i)
            matched |= wildcard::likematch(name, pattern);
    });
    std::printf("match \"%s\" against 10,000 a's: %.3f ms per call (%s)\n", qPrintable(pattern),
                pm / calls, matched ? "match" : "no match");
    main.reset();
    Module1::reset();
    return 0;
}
