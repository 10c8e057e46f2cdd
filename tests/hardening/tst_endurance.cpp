// Long use: the advance runs through a list of 300 short clips with the real
// player (null outputs, as fast as they decode). Every entry must start, in
// order, exactly once; resident memory is printed at the start and the end
// (the sanitizer build runs the same test for leaks and memory errors).
#include "player/frmmain.h"
#include "player/mpvplayer.h"
#include "playlist/module1.h"
#include "procstatus.h"
#include "startup/storewiring.h"
#include "testmedia.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Module1;

class TestEndurance : public QObject {
    Q_OBJECT
private slots:
    void threeHundredClips();
};

void TestEndurance::threeHundredClips()
{
    QVERIFY(TestMedia::ffmpegAvailable());
    QTemporaryDir dir;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    QStringList sources;
    for (int i = 0; i < 3; ++i) {
        sources << TestMedia::makeClip(dir, QStringLiteral("src%1.mp4").arg(i), 0.3, colours[i],
                                       true, QSize(160, 120));
        QVERIFY(!sources.last().isEmpty());
    }
    // 300 files of their own, so each entry is a real open of a new file.
    QStringList entries;
    for (int i = 0; i < 300; ++i) {
        const QString name = dir.filePath(QStringLiteral("clip%1.mp4").arg(i, 3, 10, QChar('0')));
        QVERIFY(QFile::copy(sources[i % 3], name));
        entries << name;
    }
    const QString list =
        TestMedia::writeFile(dir, QStringLiteral("long.drb"), listFileBytes(entries));

    reset();
    MpvPlayer::Options options;
    options.nullOutput = true;
    auto *player = new MpvPlayer(options);
    QStringList started;
    qint64 firstRss = 0;
    QString last;
    auto look = [&] {
        const QString now = player->FileName();
        if (started.size() < entries.size() && now != last && player->Duration() > 0) {
            started << now;
            last = now;
            if (started.size() == 1)
                firstRss = procStatus("VmRSS:");
            if (started.size() % 50 == 0)
                qInfo("resident memory after %lld clips: %lld KiB",
                      static_cast<long long>(started.size()),
                      static_cast<long long>(procStatus("VmRSS:")));
        }
    };
    // A clip may open and end between two looks; its end, seen before the
    // advance (connected later) moves on, still shows it.
    QObject::connect(player, &MediaPlayer::ended, look);
    auto w = std::make_unique<FrmMain>(player);
    wireStore(w.get(), nullptr);
    w->Timer6.stop();
    w->CommonDialog1.setResponder(
        [&](const CommonDialog::Request &) { return std::optional<QString>(list); });
    w->Command1_Click();

    QElapsedTimer clock;
    clock.start();
    // The last entry counts once it has started; the next tick wraps to 0.
    while (started.size() < entries.size() && clock.elapsed() < 240000) {
        QTest::qWait(5);
        look();
    }
    const qint64 lastRss = procStatus("VmRSS:");
    qInfo("resident memory: %lld KiB at the first clip, %lld KiB after %lld clips "
          "(%lld s)",
          static_cast<long long>(firstRss), static_cast<long long>(lastRss),
          static_cast<long long>(started.size()), static_cast<long long>(clock.elapsed() / 1000));
    QCOMPARE(started, entries);
    w.reset();
    reset();
}

QTEST_MAIN(TestEndurance)
#include "tst_endurance.moc"
