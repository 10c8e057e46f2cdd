#include "accompanimentfinder.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <system_error>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcMpv)

AccompanimentFinder::AccompanimentFinder(int giveUpMs, QObject *parent)
    : QObject(parent), m_giveUpMs(giveUpMs)
{
    qRegisterMetaType<listen::Finding>();
}

AccompanimentFinder::~AccompanimentFinder() = default;

void AccompanimentFinder::find(const QByteArray &path, const QString &storage, quint64 ticket)
{
    m_wanted = ticket;
    m_waiting = {};
    if (!path.isEmpty() && path == m_keptPath) {
        // Heard ahead: said as soon as the caller is back in its event loop.
        QTimer::singleShot(0, this, [this, ticket, finding = m_kept] {
            if (ticket == m_wanted)
                emit found(ticket, finding);
        });
        return;
    }
    if (m_run && path == m_running.path) {
        m_running.ticket = ticket; // already being read: its finding is this one's
        return;
    }
    m_waiting = {path, storage, ticket};
    next();
}

void AccompanimentFinder::listenAhead(const QByteArray &path, const QString &storage)
{
    if (path.isEmpty() || path == m_keptPath || (m_run && path == m_running.path))
        return;
    m_ahead = {path, storage, 0};
    next();
}

void AccompanimentFinder::cancel()
{
    m_wanted = 0;
    m_waiting = {};
}

bool AccompanimentFinder::mayRead(const QString &storage) const
{
    if (m_stuck.size() >= kMaxStuck)
        return false;
    for (const QString &stuck : m_stuck) {
        if (stuck == storage)
            return false;
    }
    return true;
}

void AccompanimentFinder::next()
{
    if (m_run)
        return;
    // What is playing first; then what comes next. A request for storage
    // that holds a stuck read is dropped: the song plays as it would have.
    for (Request *request : {&m_waiting, &m_ahead}) {
        if (request->path.isEmpty())
            continue;
        const Request taken = std::exchange(*request, {});
        if ((taken.ticket == 0 || taken.ticket == m_wanted) && mayRead(taken.storage)) {
            start(taken);
            return;
        }
    }
}

void AccompanimentFinder::start(const Request &request)
{
    const quint64 run = ++m_runs;
    QPointer<AccompanimentFinder> self(this);
    try {
        std::thread([path = request.path, run, self] {
            const listen::Finding finding =
                listen::findAccompaniment(listen::readSoundSample(path, kSeconds));
            QCoreApplication *app = QCoreApplication::instance();
            if (!app)
                return;
            // Through the application object: the finder may go before this runs.
            QMetaObject::invokeMethod(
                app,
                [self, run, finding] {
                    if (self)
                        self->finished(run, finding);
                },
                Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error &) {
        return; // no thread to be had: nothing is claimed
    }
    m_run = run;
    m_running = request;
    QTimer::singleShot(m_giveUpMs, this, [this, run] { givenUp(run); });
}

void AccompanimentFinder::finished(quint64 run, const listen::Finding &finding)
{
    if (m_stuck.remove(run)) {
        next(); // its storage answers again
        return;
    }
    if (run != m_run)
        return;
    m_run = 0;
    const Request done = std::exchange(m_running, {});
    if (done.ticket == 0) {
        m_keptPath = done.path;
        m_kept = finding;
    } else if (done.ticket == m_wanted) {
        emit found(done.ticket, finding);
    }
    next();
}

void AccompanimentFinder::givenUp(quint64 run)
{
    if (run != m_run)
        return;
    // Not back in time: the song plays as it would have, and other storage
    // is still listened to.
    qCInfo(lcMpv) << "listening for the singer gave up on a file that does not answer";
    m_stuck.insert(run, m_running.storage);
    m_run = 0;
    m_running = {};
    next();
}
