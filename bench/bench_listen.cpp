// Listening for the singer: how soon after a song starts the player has
// decided where the accompaniment is, and the CPU the listening costs,
// beside the CPU of playing the same minute of the song with the mpv
// command. The song is a video-CD file made here: a picture, a band of
// chords, bass and drum-like bursts on both channels and an espeak-ng voice
// added to the left one, 60 s.

#include "listen/accompaniment.h"
#include "player/mpvplayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double childrenCpu()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString makeSong(const QTemporaryDir &dir)
{
    const QString voice = dir.filePath(QStringLiteral("voice.wav"));
    if (!run(QStringLiteral("espeak-ng"),
             {QStringLiteral("-v"), QStringLiteral("cmn"), QStringLiteral("-w"), voice,
              QStringLiteral("我们一起唱歌，今天晚上的月亮很圆。朋友们一起来唱。")}))
        return {};
    const QString song = dir.filePath(QStringLiteral("song.mpg"));
    const QString band =
        QStringLiteral("0.06*sin(2*PI*220*t)+0.05*sin(2*PI*277*t)+0.05*sin(2*PI*330*t)+"
                       "0.15*sin(2*PI*110*t)+0.25*(random(0)*2-1)*exp(-25*mod(t\\,0.5))");
    const QString graph =
        QStringLiteral("[1]aresample=48000,apad=pad_dur=1.5,aloop=loop=-1:size=2e6,atrim=0:60[v];"
                       "[2]asplit[b1][b2];[b1][v]amix=inputs=2:normalize=0[sung];"
                       "[sung][b2]join=inputs=2:channel_layout=stereo[a]");
    if (!run(QStringLiteral("ffmpeg"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
              QStringLiteral("testsrc=s=352x288:r=25:d=60"), QStringLiteral("-i"), voice,
              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
              QStringLiteral("aevalsrc=%1:s=48000:d=60").arg(band), QStringLiteral("-filter_complex"),
              graph, QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"),
              QStringLiteral("[a]"), QStringLiteral("-c:v"), QStringLiteral("mpeg1video"),
              QStringLiteral("-b:v"), QStringLiteral("1150k"), QStringLiteral("-c:a"),
              QStringLiteral("mp2"), QStringLiteral("-b:a"), QStringLiteral("224k"), song}))
        return {};
    return song;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString song = makeSong(dir);
    if (song.isEmpty()) {
        std::printf("could not make the song (ffmpeg and espeak-ng are needed)\n");
        return 1;
    }
    std::printf("listening for the singer in a 60 s video-CD song (MPEG-1 352x288, MP2, voice "
                "on the left)\n");
    constexpr int kRounds = 5;
    std::vector<double> decided, decidedAhead, listenCpu, decodeCpu, playCpu;
    for (int round = 0; round < kRounds; ++round) {
        // From Open() to the switch, through the real player.
        MpvPlayer::Options options;
        options.nullOutput = true;
        options.untimed = false;
        MpvPlayer player(options);
        QSignalSpy found(&player, &MediaPlayer::accompanimentFound);
        QElapsedTimer clock;
        clock.start();
        player.Open(song);
        if (!found.wait(10000) || found.at(0).at(1).toInt() != 1) {
            std::printf("  round %d: no decision for the right channel\n", round + 1);
            return 1;
        }
        decided.push_back(double(clock.elapsed()));
        // The same song as the next one, heard ahead while this one plays
        // (a copy: the player takes a file it has open for a replay).
        const QString next = dir.filePath(QStringLiteral("next%1.mpg").arg(round));
        if (!QFile::copy(song, next))
            return 1;
        player.setNextHint(next);
        QTest::qWait(1500);
        found.clear();
        clock.restart();
        player.Open(next);
        if (!found.wait(10000) || found.at(0).at(1).toInt() != 1) {
            std::printf("  round %d: no decision for the song heard ahead\n", round + 1);
            return 1;
        }
        decidedAhead.push_back(double(clock.elapsed()));
        // The listening alone, on this thread's clock.
        const double before = threadCpu();
        const listen::SoundSample sample =
            listen::readSoundSample(QFile::encodeName(song), AccompanimentFinder::kSeconds);
        const double decodedAt = threadCpu();
        const listen::Finding finding = listen::findAccompaniment(sample);
        listenCpu.push_back(threadCpu() - before);
        decodeCpu.push_back(decodedAt - before);
        if (finding.form != listen::Finding::Form::Channels)
            return 1;
        // The mpv command playing the same minute, picture and sound decoded
        // and shown, as fast as it can (the CPU of playing, not of waiting).
        const double children = childrenCpu();
        if (!run(QStringLiteral("mpv"), {QStringLiteral("--no-config"), QStringLiteral("--vo=null"),
                                         QStringLiteral("--ao=null"), QStringLiteral("--untimed"),
                                         QStringLiteral("--ao-null-untimed"), QStringLiteral("--length=60"),
                                         QStringLiteral("--really-quiet"), song}))
            return 1;
        playCpu.push_back(childrenCpu() - children);
        std::printf("  round %d: decided after %.0f ms (heard ahead: %.0f ms); listening %.3f s CPU "
                    "(decoding %.3f s), playing %.3f s CPU\n",
                    round + 1, decided.back(), decidedAhead.back(), listenCpu.back(),
                    decodeCpu.back(), playCpu.back());
    }
    const double ratio = median(listenCpu) / median(playCpu);
    std::printf("  medians of %d rounds: decided after %.0f ms (goal <= 3000 ms: %s)\n", kRounds,
                median(decided), median(decided) <= 3000 ? "met" : "MISSED");
    std::printf("  heard ahead as the next song: decided after %.0f ms\n", median(decidedAhead));
    std::printf("  listening %.3f s CPU against playing the minute %.3f s CPU: %.3fx  goal <= 0.1x: "
                "%s\n",
                median(listenCpu), median(playCpu), ratio, ratio <= 0.1 ? "met" : "MISSED");
    return 0;
}
