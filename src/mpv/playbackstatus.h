#pragma once

// Where the current file stands, as one value. Every change goes through
// apply(), so the rules for moving between statuses stand in one place.
//
// mpv reports pause and "waiting for file data" on their own, whatever the
// file is doing; they are kept here as what mpv said last, and decide which
// of playing, paused and stalled an open file is in.
class PlaybackStatus {
public:
    enum class Status {
        Idle,     // nothing open
        Checking, // asking whether the name is a file
        Waiting,  // a file, held until the picture can be drawn
        Loading,  // handed to mpv, not open yet
        Playing,
        Paused,
        Stalled, // not paused, waiting for file data
        Ended,   // at its end, held there
        Failed,  // refused, not a file, or given up on
    };
    enum class Event {
        Check,      // a name to open
        Wait,       // the name is a file; no picture yet
        Load,       // handed to mpv
        Opened,     // mpv has opened it
        Fail,       // not playable
        Stop,       // nothing open any more
        Pause,      // mpv's pause, asked for or reported
        Resume,     // pause off
        DataWait,   // mpv waits for file data
        DataFlow,   // it no longer does
        End,        // reached its end
        Restart,    // moved back from the end
        NewInstance // a fresh mpv: not paused, nothing awaited, nothing open
    };

    Status status() const { return m_status; }
    // Applies one event; true when the status changed.
    bool apply(Event event);

    // A file is open in mpv: playing, paused, stalled or ended.
    bool isOpen() const;
    // On its way to open: checking, waiting or loading.
    bool isOpening() const;
    // Not paused and not ended (stalled counts: it has not stopped by choice).
    bool isRunning() const { return m_status == Status::Playing || m_status == Status::Stalled; }
    // What mpv said last, whatever the status.
    bool paused() const { return m_paused; }
    bool waitingForData() const { return m_dataWait; }

    static const char *name(Status status);

private:
    Status running() const;

    Status m_status = Status::Idle;
    bool m_paused = false;
    bool m_dataWait = false;
};
