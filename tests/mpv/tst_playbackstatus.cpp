// The playback status: where each sequence of events leaves a file.
#include "mpv/playbackstatus.h"

#include <QTest>

using Status = PlaybackStatus::Status;
using Event = PlaybackStatus::Event;

// addColumn and QFETCH pass the rows' values through the meta-type system, which has to know both
// types.
Q_DECLARE_METATYPE(QList<PlaybackStatus::Event>)
Q_DECLARE_METATYPE(PlaybackStatus::Status)

class TestPlaybackStatus : public QObject {
    Q_OBJECT
private slots:
    void events_data();
    void events();
};

// Each row holds the events fed to a fresh PlaybackStatus, the status they must leave, and whether
// the last of them changed it.
void TestPlaybackStatus::events_data()
{
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<Status>("expected");
    // Whether the last event changed the status (an ended signal hangs on it).
    QTest::addColumn<bool>("lastChanged");

    using E = Event;
    QTest::newRow("checking") << QList{E::Check} << Status::Checking << true;
    QTest::newRow("waiting for the picture") << QList{E::Check, E::Wait} << Status::Waiting << true;
    // Wait counts only while checking: Load has already moved the status on, so the late Wait is
    // ignored and reports no change.
    QTest::newRow("waiting only after a check")
        << QList{E::Check, E::Load, E::Wait} << Status::Loading << false;
    QTest::newRow("opened") << QList{E::Check, E::Load, E::Opened} << Status::Playing << true;
    // The pause comes long before the file opens. It must be remembered apart from the status, so
    // that Opened leads to Paused instead of Playing.
    QTest::newRow("opened while paused")
        << QList{E::Check, E::Pause, E::Load, E::Opened} << Status::Paused << true;
    QTest::newRow("opened while data is awaited")
        << QList{E::Load, E::DataWait, E::Opened} << Status::Stalled << true;
    QTest::newRow("opened only from loading")
        << QList{E::Check, E::Opened} << Status::Checking << false;
    QTest::newRow("nothing opens from idle") << QList{E::Opened} << Status::Idle << false;
    QTest::newRow("stalls") << QList{E::Load, E::Opened, E::DataWait} << Status::Stalled << true;
    QTest::newRow("stalled then paused")
        << QList{E::Load, E::Opened, E::DataWait, E::Pause} << Status::Paused << true;
    // Pause hides the stall without clearing it: the status goes Playing, Stalled, Paused, and
    // Resume brings back Stalled because no DataFlow has come.
    QTest::newRow("resumed while data is still awaited")
        << QList{E::Load, E::Opened, E::DataWait, E::Pause, E::Resume} << Status::Stalled << true;
    QTest::newRow("data arrives") << QList{E::Load, E::Opened, E::DataWait, E::DataFlow}
                                  << Status::Playing << true;
    // Paused outranks the wait for data, so neither DataWait nor DataFlow shows here and the last
    // event reports no change.
    QTest::newRow("data arrives while paused")
        << QList{E::Load, E::Opened, E::Pause, E::DataWait, E::DataFlow} << Status::Paused << false;
    QTest::newRow("ends") << QList{E::Load, E::Opened, E::End} << Status::Ended << true;
    // The second End must report no change, or one run of a file would count as ending twice.
    QTest::newRow("ends once") << QList{E::Load, E::Opened, E::End, E::End} << Status::Ended
                               << false;
    QTest::newRow("ends while paused")
        << QList{E::Load, E::Opened, E::Pause, E::End} << Status::Ended << true;
    QTest::newRow("no end before it opens") << QList{E::Load, E::End} << Status::Loading << false;
    QTest::newRow("an ended file keeps its end through pause and stalls")
        << QList{E::Load, E::Opened, E::End, E::Pause, E::DataWait} << Status::Ended << false;
    // The pause made at the end does not show while the status is Ended, but it is kept: Restart
    // lands in Paused.
    QTest::newRow("back from the end, paused meanwhile")
        << QList{E::Load, E::Opened, E::End, E::Pause, E::Restart} << Status::Paused << true;
    QTest::newRow("restart only from the end")
        << QList{E::Load, E::Opened, E::Restart} << Status::Playing << false;
    QTest::newRow("fails while loading") << QList{E::Load, E::Fail} << Status::Failed << true;
    QTest::newRow("fails while playing")
        << QList{E::Load, E::Opened, E::Fail} << Status::Failed << true;
    QTest::newRow("a failed file is checked again")
        << QList{E::Check, E::Fail, E::Check} << Status::Checking << true;
    QTest::newRow("stopped") << QList{E::Load, E::Opened, E::Stop} << Status::Idle << true;
    // mpv keeps its pause from one file to the next.
    QTest::newRow("pause outlives a stop")
        << QList{E::Load, E::Opened, E::Pause, E::Stop, E::Load, E::Opened} << Status::Paused
        << true;
    // The opposite of the row above: NewInstance drops both the remembered pause and the
    // remembered wait, so the file opens straight into Playing.
    QTest::newRow("a fresh instance is neither paused nor waiting")
        << QList{E::Pause, E::DataWait, E::NewInstance, E::Load, E::Opened} << Status::Playing
        << true;
}

void TestPlaybackStatus::events()
{
    QFETCH(QList<Event>, events);
    QFETCH(Status, expected);
    QFETCH(bool, lastChanged);

    PlaybackStatus playback;
    bool changed = false;
    // Each pass overwrites the answer, so only the last event's result is left to compare.
    for (const Event event : events)
        changed = playback.apply(event);
    // Compared by name, so that a failure can show the statuses as text.
    QCOMPARE(PlaybackStatus::name(playback.status()), PlaybackStatus::name(expected));
    QCOMPARE(changed, lastChanged);
    // The groupings follow the status alone.
    const bool open = expected == Status::Playing || expected == Status::Paused ||
                      expected == Status::Stalled || expected == Status::Ended;
    QCOMPARE(playback.isOpen(), open);
    // Paused and Ended are open but not running, which is where the two groupings differ. A
    // stalled file still counts as running.
    QCOMPARE(playback.isRunning(), expected == Status::Playing || expected == Status::Stalled);
}

QTEST_GUILESS_MAIN(TestPlaybackStatus)
#include "tst_playbackstatus.moc"
