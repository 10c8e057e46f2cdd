// The karaoke state's filter chains and the mpv commands for each change.
#include "mpv/karaokestate.h"

#include <QTest>

using Channels = KaraokeState::Channels;
using Kind = KaraokeCommand::Kind;

// Qt Test keeps table values by meta type, so these structs must be declared before they can be
// columns.
Q_DECLARE_METATYPE(KaraokeState)
Q_DECLARE_METATYPE(KaraokeApplied)
Q_DECLARE_METATYPE(KaraokeCommand)

// Names a command in a failed comparison.
char *toString(const KaraokeCommand &command)
{
    // Indexed by the value of Kind, so the names must stay in the order of that enum.
    const char *kinds[] = {"filters", "track"};
    // Qt Test frees the result with delete[], so it must be a copy made by qstrdup, not a pointer
    // into the temporary.
    return qstrdup(kinds[int(command.kind)] + (": " + command.args.join(' ')));
}

namespace {

// aformat comes first so that pan finds two channels even in mono sound. pan then writes input
// channel c0 to both outputs; kRight does the same with c1.
const QByteArray kLeft =
    "@qs-channels:lavfi=[aformat=channel_layouts=stereo,pan=stereo|c0=c0|c1=c0]";
const QByteArray kRight =
    "@qs-channels:lavfi=[aformat=channel_layouts=stereo,pan=stereo|c0=c1|c1=c1]";

// The key filter: played at rate (Hz) and resampled, then slowed by tempo.
QByteArray keyed(const QByteArray &rate, const QByteArray &tempo)
{
    // asetrate changes the rate the samples are taken to have, which moves pitch and speed
    // together. The first aresample gives it a known 48000 to start from, the second returns to
    // that rate, and atempo restores the speed.
    return "@qs-key:lavfi=[aresample=48000,asetrate=" + rate + ",aresample=48000,atempo=" + tempo +
           ']';
}

KaraokeCommand setAf(const QByteArray &chain)
{
    // Setting af replaces mpv's whole filter list, so each command has to carry the complete
    // chain, and an empty one clears it.
    return {Kind::Filters, {"set", "af", chain}};
}

KaraokeCommand setAid(const QByteArray &track)
{
    return {Kind::Track, {"set", "aid", track}};
}

} // namespace

class TestKaraokeState : public QObject {
    Q_OBJECT
private slots:
    void audioFilters_data();
    void audioFilters();
    void commands_data();
    void commands();
    void mergedTracks_data();
    void mergedTracks();
};

void TestKaraokeState::audioFilters_data()
{
    QTest::addColumn<KaraokeState>("state");
    QTest::addColumn<QByteArray>("chain");
    QTest::newRow("stereo, original key") << KaraokeState{} << QByteArray();
    // The track number is left to the aid command and makes no filter here.
    QTest::newRow("track 2 adds nothing") << KaraokeState{2, Channels::Stereo, 0} << QByteArray();
    QTest::newRow("left") << KaraokeState{1, Channels::Left, 0} << kLeft;
    QTest::newRow("right") << KaraokeState{1, Channels::Right, 0} << kRight;
    // A semitone is a factor of 2^(1/12). Two of them give 48000 * 1.122462 = 53878 Hz, and the
    // tempo is the inverse, 1 / 1.122462 = 0.890899.
    QTest::newRow("+2") << KaraokeState{1, Channels::Stereo, 2} << keyed("53878", "0.890899");
    QTest::newRow("+6") << KaraokeState{1, Channels::Stereo, 6} << keyed("67882", "0.707107");
    // Down six semitones is 48000 / 1.414214 = 33941 Hz with the tempo raised by the same factor.
    // The channel filter stands before the key filter.
    QTest::newRow("left, -6") << KaraokeState{1, Channels::Left, -6}
                              << kLeft + ',' + keyed("33941", "1.414214");
    QTest::newRow("right, +5") << KaraokeState{2, Channels::Right, 5}
                               << kRight + ',' + keyed("64072", "0.749154");
}

void TestKaraokeState::audioFilters()
{
    QFETCH(KaraokeState, state);
    QFETCH(QByteArray, chain);
    // The leading :: is needed because the slot of the same name hides the function under test.
    QCOMPARE(::audioFilters(state), chain);
}

void TestKaraokeState::commands_data()
{
    // applied is what mpv is known to run, to is the state wanted, tracks is the file's track
    // count with 0 for not yet known, and shown is the track number expected from shownTrack().
    QTest::addColumn<KaraokeApplied>("applied");
    QTest::addColumn<KaraokeState>("to");
    QTest::addColumn<int>("tracks");
    QTest::addColumn<QList<KaraokeCommand>>("commands");
    QTest::addColumn<int>("shown");

    const KaraokeApplied fresh;
    const KaraokeState plain;
    const KaraokeState left{1, Channels::Left, 0};
    const KaraokeState up3{1, Channels::Stereo, 3};
    const KaraokeState up4{1, Channels::Stereo, 4};
    const KaraokeState down6{1, Channels::Stereo, -6};
    const KaraokeState second{2, Channels::Left, 0};
    const KaraokeState secondUp4{2, Channels::Left, 4};
    const QByteArray chain3 = keyed("57082", "0.840896");
    const QByteArray chain4 = keyed("60476", "0.793701");

    // A fresh instance gets everything, the empty chain too.
    QTest::newRow("fresh, plain") << fresh << plain << 0 << QList{setAf(""), setAid("1")} << 1;
    QTest::newRow("fresh, track 2 of 2")
        << fresh << secondUp4 << 2 << QList{setAf(kLeft + ',' + chain4), setAid("2")} << 2;
    // A track the file does not have falls back to track 1.
    QTest::newRow("fresh, track 2 of 1")
        << fresh << second << 1 << QList{setAf(kLeft), setAid("1")} << 1;
    QTest::newRow("fresh, channels change")
        << fresh << left << 1 << QList{setAf(kLeft), setAid("1")} << 1;

    QTest::newRow("unchanged") << KaraokeApplied{kLeft, 2} << second << 2
                               << QList<KaraokeCommand>{} << 2;
    QTest::newRow("+3 to -6") << KaraokeApplied{chain3, 1} << down6 << 1
                              << QList{setAf(keyed("33941", "1.414214"))} << 1;
    QTest::newRow("0 to +3") << KaraokeApplied{"", 1} << up3 << 1 << QList{setAf(chain3)} << 1;
    // An empty chain is a known value and differs from std::nullopt, which stands for unknown.
    // Here it is sent to remove the key filter.
    QTest::newRow("+3 to 0") << KaraokeApplied{chain3, 1} << plain << 1 << QList{setAf("")} << 1;
    // A refused command leaves the chain unknown: it is sent whole.
    QTest::newRow("+3 to +4, chain refused")
        << KaraokeApplied{std::nullopt, 1} << up4 << 1 << QList{setAf(chain4)} << 1;
    QTest::newRow("file loaded, chain refused")
        << KaraokeApplied{std::nullopt, 1} << up3 << 1 << QList{setAf(chain3)} << 1;
    QTest::newRow("channels change, key kept")
        << KaraokeApplied{chain3, 1} << KaraokeState{1, Channels::Right, 3} << 1
        << QList{setAf(kRight + ',' + chain3)} << 1;
    // The first part is taken from audioFilters() itself, so this row fixes how the parts are
    // joined: the channel filter, a comma, then the unchanged key.
    QTest::newRow("no vocals, key kept")
        << KaraokeApplied{kRight + ',' + chain3, 1} << KaraokeState{1, Channels::NoVocals, 3} << 1
        << QList{setAf(::audioFilters(KaraokeState{1, Channels::NoVocals, 0}) + ',' + chain3)} << 1;

    // The chain is the same before and after, so the aid is sent alone.
    QTest::newRow("next track") << KaraokeApplied{kLeft, 1} << second << 2 << QList{setAid("2")}
                                << 2;
    // Another file: the key goes back to 0 and the chosen track is sent
    // again (the aid is forgotten), before the file's tracks are known.
    QTest::newRow("next file") << KaraokeApplied{kLeft + ',' + chain4, 0} << second << 0
                               << QList{setAf(kLeft), setAid("2")} << 2;
    QTest::newRow("loaded, has the track")
        << KaraokeApplied{kLeft, 2} << second << 2 << QList<KaraokeCommand>{} << 2;
    // Track 2 was asked for before the count was known. With one track the choice falls back, and
    // the aid is corrected to 1.
    QTest::newRow("loaded, lacks the track")
        << KaraokeApplied{kLeft, 2} << second << 1 << QList{setAid("1")} << 1;
}

void TestKaraokeState::commands()
{
    QFETCH(KaraokeApplied, applied);
    QFETCH(KaraokeState, to);
    QFETCH(int, tracks);
    QFETCH(QList<KaraokeCommand>, commands);
    QFETCH(int, shown);
    QCOMPARE(shownTrack(to, tracks), shown);
    const KaraokeStep step = karaokeCommands(applied, to, tracks);
    QCOMPARE(step.commands, commands);
    // Afterwards mpv runs the whole new state: nothing more to send.
    QCOMPARE(step.applied, (KaraokeApplied{::audioFilters(to), shown}));
    // Feeding the result back in must give no commands, so a caller that stores step.applied can
    // ask again without sending anything twice.
    QVERIFY(karaokeCommands(step.applied, to, tracks).commands.isEmpty());
}

// Two to four tracks play merged; the chosen one is picked by a filter, so
// no aid is ever sent for them and a change of track is a change of chain.
void TestKaraokeState::mergedTracks_data()
{
    QTest::addColumn<int>("tracks");
    QTest::addColumn<KaraokeApplied>("applied");
    QTest::addColumn<KaraokeState>("to");
    QTest::addColumn<QByteArray>("chain");
    // The merged sound has the tracks' stereo pairs one after another, so track n lies on channels
    // 2n - 2 and 2n - 1: track 4 is on c6 and c7.
    const QByteArray pick1 = "@qs-track:lavfi=[pan=stereo|c0=c0|c1=c1]";
    const QByteArray pick2 = "@qs-track:lavfi=[pan=stereo|c0=c2|c1=c3]";
    const QByteArray pick4 = "@qs-track:lavfi=[pan=stereo|c0=c6|c1=c7]";
    // Track 1 needs its filter as well, since the merged sound holds the channels of both tracks.
    QTest::newRow("two, fresh") << 2 << KaraokeApplied{} << KaraokeState{} << pick1;
    QTest::newRow("two, next track")
        << 2 << KaraokeApplied{pick1, 1} << KaraokeState{2, Channels::Stereo, 0} << pick2;
    // The fallback is to track 1, not to the last track the file has.
    QTest::newRow("three, track 3 chosen for a file of two")
        << 2 << KaraokeApplied{} << KaraokeState{3, Channels::Stereo, 0} << pick1;
    // The track is picked first, as the channel filter works on a single stereo pair; the key
    // comes last.
    QTest::newRow("four, track 4, left, +2")
        << 4 << KaraokeApplied{} << KaraokeState{4, Channels::Left, 2}
        << pick4 + ',' + kLeft + ',' + keyed("53878", "0.890899");
}

void TestKaraokeState::mergedTracks()
{
    QFETCH(int, tracks);
    QFETCH(KaraokeApplied, applied);
    QFETCH(KaraokeState, to);
    QFETCH(QByteArray, chain);
    const int merged = tracksToMerge(tracks);
    QCOMPARE(merged, tracks);
    // The graph must take in each track once, and "[aid" opens the name of each such input.
    QCOMPARE(mergeGraph(merged).count("[aid"), tracks);
    const KaraokeStep step = karaokeCommands(applied, to, tracks, merged);
    // The list holds exactly one command, so this also proves that no aid is sent, even from a
    // fresh state.
    QCOMPARE(step.commands, QList{setAf(chain)});
    QVERIFY(karaokeCommands(step.applied, to, tracks, merged).commands.isEmpty());
    // Too many to merge: the track goes by aid as before.
    QCOMPARE(tracksToMerge(kMaxMergedTracks + 1), 0);
    QCOMPARE(tracksToMerge(1), 0);
}

// The functions tested work on plain values, so no application object or event loop is needed.
QTEST_APPLESS_MAIN(TestKaraokeState)
#include "tst_karaokestate.moc"
