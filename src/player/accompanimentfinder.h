#pragma once

#include "listen/accompaniment.h"

#include <QHash>
#include <QObject>
#include <QString>

// Listens to files for where the singer is, one at a time on a thread of
// its own, so the window never waits for it. Bounded: one file is read at
// a time; behind it wait only the newest request and one file to listen to
// ahead, whose finding is kept. A read that has not come back in its time
// is given up: its thread may stay stuck on storage that stopped answering.
// Nothing more is read from that storage until it returns, and once
// kMaxStuck threads are stuck, nothing more at all.
class AccompanimentFinder : public QObject {
    Q_OBJECT
public:
    explicit AccompanimentFinder(int giveUpMs = kGiveUpMs, QObject *parent = nullptr);
    ~AccompanimentFinder() override;

    // Listens to the file at path (its bytes) on storage; found() follows
    // with ticket, at once when the file was listened to ahead.
    void find(const QByteArray &path, const QString &storage, quint64 ticket);
    // The file likely to come next, listened to when nothing else is.
    void listenAhead(const QByteArray &path, const QString &storage);
    // Forgets every request: no found() for them.
    void cancel();
    // Reads given up on whose threads have not come back.
    int stuckReads() const { return int(m_stuck.size()); }

    static constexpr double kSeconds = 45; // of sound listened to
    static constexpr int kGiveUpMs = 10000;
    static constexpr int kMaxStuck = 2;

signals:
    void found(quint64 ticket, const listen::Finding &finding);

private:
    struct Request {
        QByteArray path;
        QString storage;
        quint64 ticket = 0; // 0: listened to ahead, for later
    };
    void next();
    bool mayRead(const QString &storage) const;
    void start(const Request &request);
    void finished(quint64 run, const listen::Finding &finding);
    void givenUp(quint64 run);

    const int m_giveUpMs;
    Request m_waiting; // the newest find() not started yet
    Request m_ahead;   // the newest listenAhead() not started yet
    Request m_running;
    quint64 m_run = 0; // the read in progress, 0 when none
    quint64 m_runs = 0;
    quint64 m_wanted = 0;            // the newest ticket asked for
    QHash<quint64, QString> m_stuck; // runs given up on: their storage
    QByteArray m_keptPath;
    listen::Finding m_kept;
};
