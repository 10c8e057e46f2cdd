// Finding the accompaniment by listening, on a corpus made here: voices from
// espeak-ng over an accompaniment of chords, bass and drum-like bursts, made
// into video-CD files (the voice on one channel), two- and three-track
// files, and ordinary stereo songs (the voice centred, the band spread).
#include "deadfs.h"
#include "listen/accompaniment.h"
#include "pcm.h"
#include "player/accompanimentfinder.h"
#include "player/mpvplayer.h"
#include "procstatus.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QtEndian>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using Form = listen::Finding::Form;

namespace {

constexpr double kSeconds = 16;

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct Voice {
    const char *language;
    int pitch; // espeak-ng's 0..99
    const char *text;
};

const Voice kVoices[] = {
    {"cmn", 50, "我们一起唱歌，今天晚上的月亮很圆。朋友们一起来唱。"},
    {"cmn", 80, "春天的花开了，风吹过小河，我在这里等你回来。"},
    {"en", 30, "The night is young and the stars are bright. Sing along with me tonight."},
    {"de", 60, "Wir singen heute Abend zusammen, und die Nacht ist lang."},
    {"fr", 70, "Nous chantons ensemble ce soir, sous la lune et les etoiles."},
    {"es", 20, "Cantamos juntos esta noche, bajo la luna y las estrellas."},
};

// The band, as three mono stems of kSeconds: chords changing every two
// seconds, a bass under them, and noise bursts on the beat.
QString chordExpr(int seed)
{
    const QString root = QStringLiteral("(%1*pow(2,(mod(floor(t/2)+%2,4))/12*3))").arg(196 + 10 * seed).arg(seed);
    QStringList notes;
    for (const double ratio : {1.0, 1.26, 1.5}) {
        for (int h = 1; h <= 3; ++h)
            notes << QStringLiteral("%1*sin(2*PI*%2*%3*%4*t)").arg(0.06 / h).arg(root).arg(ratio).arg(h);
    }
    return notes.join(u'+');
}

} // namespace

class TestAccompaniment : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void corpus();
    void unreadable_data();
    void unreadable();
    void abstains_data();
    void abstains();
    void playsTheAccompaniment_data();
    void playsTheAccompaniment();
    void finderAheadAndPastDeadStorage();

private:
    struct Song {
        QString path;
        Form form;
        int accompaniment;
        QString label;
    };
    QString voice(int i);
    QString stems(int seed);
    void addVcd(int v, bool voiceLeft, int levelDb);
    void addTracks(int v, int count, int accompaniment, int levelDb);
    void addOrdinary(int v, int seed, int levelDb);

    QTemporaryDir m_dir;
    QList<Song> m_songs;
    int m_made = 0;
};

QString TestAccompaniment::voice(int i)
{
    const QString path = m_dir.filePath(QStringLiteral("voice%1.wav").arg(i));
    if (QFile::exists(path))
        return path;
    const Voice &v = kVoices[i];
    const QString raw = m_dir.filePath(QStringLiteral("raw%1.wav").arg(i));
    if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QLatin1String(v.language),
                                           QStringLiteral("-p"), QString::number(v.pitch),
                                           QStringLiteral("-w"), raw, QString::fromUtf8(v.text)}))
        return {};
    // Sung twice with a breath between, starting after a short intro.
    if (!run(QStringLiteral("ffmpeg"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
              QStringLiteral("-i"), raw, QStringLiteral("-i"), raw, QStringLiteral("-filter_complex"),
              QStringLiteral("[0]aresample=48000,adelay=1500,apad=pad_dur=1[a];[1]aresample=48000[b];"
                             "[a][b]concat=n=2:v=0:a=1,apad,atrim=0:%1")
                  .arg(kSeconds),
              QStringLiteral("-ac"), QStringLiteral("1"), path}))
        return {};
    return path;
}

// chords.wav, bass.wav and drums.wav for a seed, mean level about that of
// the voices.
QString TestAccompaniment::stems(int seed)
{
    const QString dir = m_dir.filePath(QStringLiteral("band%1").arg(seed));
    if (QFile::exists(dir + QStringLiteral("/drums.wav")))
        return dir;
    QDir().mkpath(dir);
    const QString bass = QStringLiteral("0.15*sin(2*PI*%1*pow(2,(mod(floor(t/2)+%2,4))/4)*t)")
                             .arg(98 + 5 * seed)
                             .arg(seed);
    const QString drums = QStringLiteral("0.25*(random(0)*2-1)*exp(-25*mod(t+%1,0.5))").arg(0.05 * seed);
    const std::pair<QString, QString> parts[] = {
        {QStringLiteral("chords"), chordExpr(seed)}, {QStringLiteral("bass"), bass}, {QStringLiteral("drums"), drums}};
    for (const auto &[name, expr] : parts) {
        if (!run(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("aevalsrc=%1:s=48000:d=%2")
                      .arg(QString(expr).replace(u',', QStringLiteral("\\,")))
                      .arg(kSeconds),
                  dir + u'/' + name + QStringLiteral(".wav")}))
            return {};
    }
    return dir;
}

namespace {

// Runs ffmpeg on the voice (input 0) and a band's stems (1..3) with graph.
bool mix(const QString &voice, const QString &band, const QString &graph, const QStringList &out)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), voice};
    for (const char *stem : {"chords", "bass", "drums"})
        args << QStringLiteral("-i") << band + u'/' + QLatin1String(stem) + QStringLiteral(".wav");
    return run(QStringLiteral("ffmpeg"), args + QStringList{QStringLiteral("-filter_complex"), graph} + out);
}

QString voiceGain(int levelDb)
{
    return QStringLiteral("[0]volume=%1dB").arg(levelDb);
}

const QString kBand = QStringLiteral("[1][2][3]amix=inputs=3:normalize=0");

} // namespace

void TestAccompaniment::addVcd(int v, bool voiceLeft, int levelDb)
{
    const QString path = m_dir.filePath(QStringLiteral("song%1.mpg").arg(++m_made));
    // The band in mono on both channels, the voice added to one of them.
    const QString graph = voiceGain(levelDb) + QStringLiteral("[v];") + kBand +
                          QStringLiteral(",asplit[b1][b2];[b1][v]amix=inputs=2:normalize=0[sung];") +
                          (voiceLeft ? QStringLiteral("[sung][b2]") : QStringLiteral("[b2][sung]")) +
                          QStringLiteral("join=inputs=2:channel_layout=stereo[a]");
    QVERIFY(mix(voice(v), stems(v), graph,
                {QStringLiteral("-map"), QStringLiteral("[a]"), QStringLiteral("-c:a"), QStringLiteral("mp2"),
                 QStringLiteral("-b:a"), QStringLiteral("224k"), path}));
    m_songs.append({path, Form::Channels, voiceLeft ? 1 : 0,
                    QStringLiteral("video CD, voice %1, %2 dB").arg(voiceLeft ? "left" : "right").arg(levelDb)});
}

void TestAccompaniment::addTracks(int v, int count, int accompaniment, int levelDb)
{
    const QString path = m_dir.filePath(QStringLiteral("song%1.mkv").arg(++m_made));
    // Track accompaniment is the band; the others the band with a voice
    // (another language in the next voice for a third track).
    const QString other = voice((v + 1) % int(std::size(kVoices)));
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-i"), voice(v), QStringLiteral("-i"), other};
    const QString band = stems(v);
    for (const char *stem : {"chords", "bass", "drums"})
        args << QStringLiteral("-i") << band + u'/' + QLatin1String(stem) + QStringLiteral(".wav");
    QString graph = QStringLiteral("[2][3][4]amix=inputs=3:normalize=0,asplit=%1").arg(count);
    for (int t = 0; t < count; ++t)
        graph += QStringLiteral("[b%1]").arg(t);
    graph += u';';
    QStringList maps;
    int sung = 0;
    for (int t = 0; t < count; ++t) {
        if (t == accompaniment) {
            graph += QStringLiteral("[b%1]aformat=channel_layouts=stereo[t%1];").arg(t);
        } else {
            graph += QStringLiteral("[%1]volume=%2dB[v%3];[b%3][v%3]amix=inputs=2:normalize=0,"
                                    "aformat=channel_layouts=stereo[t%3];")
                         .arg(sung++)
                         .arg(levelDb)
                         .arg(t);
        }
        maps << QStringLiteral("-map") << QStringLiteral("[t%1]").arg(t);
    }
    graph.chop(1);
    QVERIFY(run(QStringLiteral("ffmpeg"), args + QStringList{QStringLiteral("-filter_complex"), graph} + maps +
                                             QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"),
                                                         QStringLiteral("-b:a"), QStringLiteral("160k"), path}));
    m_songs.append({path, Form::Tracks, accompaniment,
                    QStringLiteral("%1 tracks, band on %2, %3 dB").arg(count).arg(accompaniment + 1).arg(levelDb)});
}

void TestAccompaniment::addOrdinary(int v, int seed, int levelDb)
{
    const QString path = m_dir.filePath(QStringLiteral("song%1.mp4").arg(++m_made));
    // The voice in the centre, the chords to one side, the drums to the
    // other, the bass in the middle: a plain studio mix.
    const double pan = 0.55 + 0.1 * (seed % 4);
    const bool chordsLeft = seed % 2 == 0;
    const QString chords = QStringLiteral("[1]pan=stereo|c0=%1*c0|c1=%2*c0[c]")
                               .arg(chordsLeft ? pan : 1 - pan)
                               .arg(chordsLeft ? 1 - pan : pan);
    const QString drums = QStringLiteral("[3]pan=stereo|c0=%1*c0|c1=%2*c0[d]")
                              .arg(chordsLeft ? 1 - pan : pan)
                              .arg(chordsLeft ? pan : 1 - pan);
    const QString graph = voiceGain(levelDb) + QStringLiteral(",pan=stereo|c0=0.7*c0|c1=0.7*c0[v];") + chords +
                          u';' + drums + QStringLiteral(";[2]pan=stereo|c0=0.7*c0|c1=0.7*c0[b];") +
                          QStringLiteral("[v][c][d][b]amix=inputs=4:normalize=0[a]");
    QVERIFY(mix(voice(v), stems(seed % int(std::size(kVoices))), graph,
                {QStringLiteral("-map"), QStringLiteral("[a]"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                 QStringLiteral("-b:a"), QStringLiteral("192k"), path}));
    m_songs.append({path, Form::Ordinary, -1, QStringLiteral("ordinary, %1 dB").arg(levelDb)});
}

void TestAccompaniment::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty(),
             "espeak-ng makes the voices");
    const int levels[] = {-3, -6, -9, -12, -15, -18};
    const int voices = int(std::size(kVoices));
    for (int i = 0; i < 12; ++i)
        addVcd(i % voices, i % 2 == 0, levels[i % 6]);
    for (int i = 0; i < 12; ++i)
        addTracks(i % voices, 2, i % 2, levels[(i + 3) % 6]);
    for (int i = 0; i < 4; ++i)
        addTracks(i % voices, 3, i % 3, levels[i]);
    for (int i = 0; i < 12; ++i)
        addOrdinary(i % voices, i, levels[i % 6]);
    QVERIFY(m_songs.size() >= 40);
}

// The confusion table per form; at least 95% of karaoke files right, at most
// 10% abstained, no wrong switch on any file, no ordinary song taken for a
// karaoke file.
void TestAccompaniment::corpus()
{
    static const char *names[] = {"unsure", "ordinary", "channels", "tracks"};
    std::map<std::pair<int, QString>, int> table; // (form, outcome) -> count
    int karaoke = 0, right = 0, abstained = 0;
    QStringList wrong;
    for (const Song &song : m_songs) {
        const listen::SoundSample sample = listen::readSoundSample(QFile::encodeName(song.path), 30);
        QVERIFY2(sample.ok, qPrintable(song.path));
        const listen::Finding found = listen::findAccompaniment(sample);
        QString outcome;
        if (found.form == Form::Unsure)
            outcome = QStringLiteral("unsure");
        else if (found.form == song.form && found.accompaniment == song.accompaniment)
            outcome = QStringLiteral("right");
        else
            outcome = QStringLiteral("WRONG");
        ++table[{int(song.form), outcome}];
        if (song.form != Form::Ordinary) {
            ++karaoke;
            right += outcome == QLatin1String("right");
            abstained += found.form == Form::Unsure;
        }
        if (outcome == QLatin1String("WRONG") ||
            (song.form == Form::Ordinary && found.form != Form::Ordinary && found.form != Form::Unsure))
            wrong << QStringLiteral("%1 taken for %2 (%3)").arg(song.label, QLatin1String(names[int(found.form)]), found.why);
        if (outcome != QLatin1String("right"))
            qInfo("%s: %s, %s", qPrintable(song.label), qPrintable(outcome), qPrintable(found.why));
    }
    for (const auto &[key, count] : table)
        qInfo("%-9s %-7s %d", names[key.first], qPrintable(key.second), count);
    qInfo("karaoke files right %d of %d, abstained %d", right, karaoke, abstained);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    QVERIFY(right >= 0.95 * karaoke);
    QVERIFY(abstained <= 0.10 * karaoke);
}

void TestAccompaniment::unreadable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("not a song at all\n");
    QTest::newRow("noise") << QByteArray(4096, '\x5a');
}

// A file that is no media is simply not sure: nothing switches.
void TestAccompaniment::unreadable()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("bad.mp3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    const listen::SoundSample sample = listen::readSoundSample(QFile::encodeName(path), 30);
    QVERIFY(!sample.ok);
    QCOMPARE(listen::findAccompaniment(sample).form, Form::Unsure);
    QVERIFY(!listen::readSoundSample("/no/such/file.mp3", 30).ok);
}

namespace {

// mpv's raw PCM output (48 kHz, 16-bit stereo) as a WAV file, so that it is
// decoded and resampled exactly as the song itself is.
QString asWav(const QString &raw, const QString &wav)
{
    QFile in(raw), out(wav);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return {};
    const QByteArray data = in.readAll();
    QByteArray header(44, '\0');
    const auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, header.data() + at); };
    const auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, header.data() + at); };
    header.replace(0, 4, "RIFF");
    put32(4, quint32(36 + data.size()));
    header.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, 48000);
    put32(28, 48000 * 4);
    put16(32, 4);
    put16(34, 16);
    header.replace(36, 4, "data");
    put32(40, quint32(data.size()));
    out.write(header);
    out.write(data);
    return wav;
}

std::vector<float> monoOf(const listen::Track &t)
{
    std::vector<float> m(t.left.size());
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = 0.5f * (t.left[i] + t.right[i]);
    return m;
}

// Energy of a - b against that of b, in dB, over seconds [from, to).
double residual(const std::vector<float> &a, const std::vector<float> &b, double from, double to)
{
    double diff = 0, ref = 0;
    for (size_t i = size_t(from * listen::kRate); i < size_t(to * listen::kRate) && i < a.size() && i < b.size(); ++i) {
        diff += double(a[i] - b[i]) * (a[i] - b[i]);
        ref += double(b[i]) * b[i];
    }
    return 10 * std::log10((diff + 1e-20) / (ref + 1e-20));
}

} // namespace

void TestAccompaniment::abstains_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    const QString band = chordExpr(0);
    const QString pausing = QStringLiteral("0.3*sin(2*PI*1000*t)*lt(mod(t,2),1)");
    QTest::newRow("a whistle on one side, pausing") << band + u'+' + pausing << band;
    QTest::newRow("the same on both sides") << band << band;
    QTest::newRow("silence") << QStringLiteral("0") << QStringLiteral("0");
}

// Sounds with a side that differs without a voice: nothing is claimed.
void TestAccompaniment::abstains()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    const QString path = m_dir.filePath(QStringLiteral("abstain.wav"));
    QVERIFY(run(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("aevalsrc=%1|%2:s=48000:d=%3")
                     .arg(QString(left).replace(u',', QStringLiteral("\\,")),
                          QString(right).replace(u',', QStringLiteral("\\,")))
                     .arg(kSeconds),
                 path}));
    const listen::Finding found =
        listen::findAccompaniment(listen::readSoundSample(QFile::encodeName(path), 30));
    QVERIFY2(found.form == Form::Unsure, qPrintable(found.why));
}

void TestAccompaniment::playsTheAccompaniment_data()
{
    QTest::addColumn<int>("song");
    const auto first = [&](Form form, int accompaniment) {
        for (int i = 0; i < m_songs.size(); ++i) {
            if (m_songs[i].form == form && m_songs[i].accompaniment == accompaniment)
                return i;
        }
        return -1;
    };
    QTest::newRow("video CD, band on the right") << first(Form::Channels, 1);
    QTest::newRow("video CD, band on the left") << first(Form::Channels, 0);
    QTest::newRow("two tracks, band on the first") << first(Form::Tracks, 0);
}

// Through the real player: decided within 3 s of the start, said, and what
// reaches the output afterwards is the accompaniment side, not the voice.
void TestAccompaniment::playsTheAccompaniment()
{
    QFETCH(int, song);
    QVERIFY(song >= 0);
    const Song &s = m_songs[song];
    MpvPlayer::Options options;
    options.nullOutput = true;
    options.untimed = false;
    const QString raw = m_dir.filePath(QStringLiteral("played%1.raw").arg(song));
    options.pcmFile = raw;
    // With a picture, as karaoke files have: mpv's PCM output is only paced
    // by a picture, and without one would write the whole song at once.
    const QString withPicture = m_dir.filePath(QStringLiteral("pictured%1.mkv").arg(song));
    QVERIFY(run(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                 QStringLiteral("-i"), s.path, QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("color=c=navy:s=64x48:r=25:d=%1").arg(kSeconds),
                 QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-map"),
                 QStringLiteral("0:a"), QStringLiteral("-c:a"), QStringLiteral("copy"),
                 QStringLiteral("-c:v"), QStringLiteral("mpeg1video"), withPicture}));
    auto player = std::make_unique<MpvPlayer>(options);
    QSignalSpy found(player.get(), &MediaPlayer::accompanimentFound);
    QElapsedTimer clock;
    clock.start();
    player->Open(withPicture);
    QVERIFY(found.wait(3000));
    qInfo("decided %lld ms after the start", clock.elapsed());
    // mpv's PCM output runs up to 1.5 s ahead of what plays: judged from
    // 2.5 s after the position of the decision.
    const double from = player->CurrentPosition() + 2.5;
    QCOMPARE(found.at(0).at(0).toInt(), int(s.form));
    QCOMPARE(found.at(0).at(1).toInt(), s.accompaniment);
    QVERIFY2(QTest::qWaitFor([&] { return player->CurrentPosition() > from + 2.6; }, 10000),
             qPrintable(QStringLiteral("at %1, waiting for %2").arg(player->CurrentPosition()).arg(from + 2.6)));
    // 原唱/伴唱 in the middle of a video-CD song: the singer's side follows
    // without a gap. (Between tracks mpv moves the sound in time; not yet.)
    const bool channels = s.form == Form::Channels;
    double toggled = 0;
    if (channels) {
        QVERIFY(!player->toggleVoice());
        toggled = player->CurrentPosition() + 2.0; // the output runs ahead
        QVERIFY(QTest::qWaitFor([&] { return player->CurrentPosition() > toggled + 1.1; }, 10000));
    }
    player.reset();
    const listen::SoundSample out =
        listen::readSoundSample(QFile::encodeName(asWav(raw, raw + QStringLiteral(".wav"))), 30);
    const listen::SoundSample file = listen::readSoundSample(QFile::encodeName(s.path), 30);
    QVERIFY(out.ok && file.ok);
    std::vector<float> band, voice;
    if (s.form == Form::Channels) {
        band = s.accompaniment == 0 ? file.tracks[0].left : file.tracks[0].right;
        voice = s.accompaniment == 0 ? file.tracks[0].right : file.tracks[0].left;
    } else {
        band = monoOf(file.tracks[size_t(s.accompaniment)]);
        voice = monoOf(file.tracks[size_t(1 - s.accompaniment)]);
    }
    const double toBand = residual(out.tracks[0].left, band, from, from + 2.5);
    const double toVoice = residual(out.tracks[0].left, voice, from, from + 2.5);
    const double sides = residual(out.tracks[0].left, out.tracks[0].right, from, from + 2.5);
    qInfo("output against the band %.1f dB, against the voice side %.1f dB", toBand, toVoice);
    QVERIFY2(toBand < -25 && toVoice > toBand + 10 && sides < -40,
             qPrintable(QStringLiteral("%1 %2 %3").arg(toBand).arg(toVoice).arg(sides)));
    if (!channels)
        return;
    const double singer = residual(out.tracks[0].left, voice, toggled, toggled + 1.0);
    QVERIFY2(singer < -25, qPrintable(QString::number(singer)));
    // The band never stops, so no stretch of the output is silent, the
    // moment of 原唱/伴唱 included.
    const pcm::Pcm played = pcm::read(raw);
    size_t run = 0, longest = 0;
    for (size_t i = size_t(0.1 * pcm::kRate); i + pcm::kRate / 10 < played.left.size(); ++i) {
        run = std::abs(played.left[i]) < 1e-3f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const double gapMs = 1000.0 * double(longest) / pcm::kRate;
    qInfo("after 原唱/伴唱: output against the voice side %.1f dB; longest silence %.1f ms", singer,
          gapMs);
    QVERIFY2(gapMs <= 20, qPrintable(QString::number(gapMs)));
}

// The finder: a file heard ahead is answered for at once, from what was
// heard (here after the file itself is gone); a read stuck on a share that
// stopped answering leaves other storage listened to, is not repeated on
// that share, and no more than kMaxStuck reads are ever left stuck.
void TestAccompaniment::finderAheadAndPastDeadStorage()
{
    if (!DeadFs::unavailable().isEmpty())
        QSKIP(qPrintable(QStringLiteral("FUSE cannot be used here: ") + DeadFs::unavailable()));
    QList<const Song *> vcd, tracks;
    for (const Song &s : m_songs) {
        if (s.form == Form::Channels)
            vcd << &s;
        if (s.form == Form::Tracks)
            tracks << &s;
    }
    QVERIFY(vcd.size() >= 2 && tracks.size() >= 2);
    const QString ahead = m_dir.filePath(QStringLiteral("ahead.mkv"));
    QVERIFY(QFile::copy(vcd[0]->path, ahead));
    const auto bytes = [](const QString &path) { return QFile::encodeName(path); };

    AccompanimentFinder finder(500);
    QSignalSpy found(&finder, &AccompanimentFinder::found);
    const auto answered = [&](quint64 ticket, Form form, int accompaniment) {
        if (!found.wait(5000) && found.isEmpty())
            return QStringLiteral("no answer for %1").arg(ticket);
        const QList<QVariant> got = found.takeFirst();
        const auto finding = got.at(1).value<listen::Finding>();
        if (got.at(0).toULongLong() != ticket || finding.form != form ||
            finding.accompaniment != accompaniment)
            return QStringLiteral("ticket %1: %2").arg(got.at(0).toULongLong()).arg(finding.why);
        return QString();
    };
    finder.listenAhead(bytes(ahead), QStringLiteral("local"));
    finder.find(bytes(tracks[0]->path), QStringLiteral("local"), 1);
    QString wrong = answered(1, Form::Tracks, tracks[0]->accompaniment);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(QFile::remove(ahead));
    finder.find(bytes(ahead), QStringLiteral("local"), 2);
    wrong = answered(2, Form::Channels, vcd[0]->accompaniment);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    QFile song(vcd[1]->path);
    QVERIFY(song.open(QIODevice::ReadOnly));
    const QString share = m_dir.filePath(QStringLiteral("share"));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("share")));
    DeadFs fs;
    QString error;
    QVERIFY2(fs.mount(share, {{QStringLiteral("dead.mkv"), song.readAll(), 0, false}}, false, &error),
             qPrintable(error));
    const QByteArray dead = bytes(fs.filePath(QStringLiteral("dead.mkv")));
    const qint64 threads = procStatus("Threads:");
    finder.find(dead, share, 3);
    QTRY_COMPARE_WITH_TIMEOUT(finder.stuckReads(), 1, 5000);
    const int hanging = fs.hangingRequests();
    QVERIFY(hanging > 0);
    finder.find(bytes(tracks[1]->path), QStringLiteral("local"), 4);
    wrong = answered(4, Form::Tracks, tracks[1]->accompaniment);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // The same share again: not read, so nothing more hangs there.
    finder.find(dead, share, 5);
    QTest::qWait(1000);
    QVERIFY(found.isEmpty());
    QCOMPARE(finder.stuckReads(), 1);
    QCOMPARE(fs.hangingRequests(), hanging);
    // A second share that hangs takes the last thread allowed to hang; after
    // that nothing at all is read, and the threads held stay at two.
    finder.find(dead, QStringLiteral("another share"), 6);
    QTRY_COMPARE_WITH_TIMEOUT(finder.stuckReads(), 2, 5000);
    finder.find(bytes(vcd[1]->path), QStringLiteral("local"), 7);
    QTest::qWait(1000);
    QVERIFY(found.isEmpty());
    QVERIFY2(procStatus("Threads:") <= threads + 2,
             qPrintable(QString::number(procStatus("Threads:") - threads)));
    // The share delivers at last: its threads come back and listening goes on.
    fs.answerReads();
    QTRY_COMPARE_WITH_TIMEOUT(finder.stuckReads(), 0, 10000);
    finder.find(bytes(vcd[1]->path), QStringLiteral("local"), 8);
    wrong = answered(8, Form::Channels, vcd[1]->accompaniment);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    fs.abort();
}

DEADFS_TEST_MAIN(TestAccompaniment)
#include "tst_accompaniment.moc"
