#include "accompanimentfinder.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <system_error>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcMpv)

AccompanimentFinder::AccompanimentFinder(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<listen::Finding>();
}

AccompanimentFinder::~AccompanimentFinder() = default;

void AccompanimentFinder::find(const QByteArray &path, quint64 ticket)
{
    m_wanted = ticket;
    if (m_busy) {
        m_waitingPath = path;
        m_waitingTicket = ticket;
        return;
    }
    start(path, ticket);
}

void AccompanimentFinder::cancel()
{
    m_wanted = 0;
    m_waitingPath.clear();
}

void AccompanimentFinder::finished(quint64 ticket, const listen::Finding &finding, bool inTime)
{
    m_busy = false;
    if (inTime && ticket == m_wanted && ticket != 0)
        emit found(ticket, finding);
    if (!m_waitingPath.isEmpty() && m_waitingTicket == m_wanted)
        start(std::exchange(m_waitingPath, {}), m_waitingTicket);
}

void AccompanimentFinder::start(const QByteArray &path, quint64 ticket)
{
    m_busy = true;
    auto givenUp = std::make_shared<std::atomic<bool>>(false);
    QPointer<AccompanimentFinder> self(this);
    try {
        std::thread([path, ticket, givenUp, self] {
            const listen::Finding finding =
                listen::findAccompaniment(listen::readSoundSample(path, kSeconds));
            QCoreApplication *app = QCoreApplication::instance();
            if (!app)
                return;
            // Through the application object: the finder may go before this runs.
            QMetaObject::invokeMethod(
                app,
                [self, ticket, finding, givenUp] {
                    if (self)
                        self->finished(ticket, finding, !givenUp->exchange(true));
                },
                Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error &) {
        m_busy = false; // no thread to be had: nothing is claimed
        return;
    }
    // Not back in time: the song plays as it would have. Until the read
    // returns (on dead storage, never) nothing more is read.
    QTimer::singleShot(kGiveUpMs, this, [givenUp] {
        if (!givenUp->exchange(true))
            qCInfo(lcMpv) << "listening for the singer gave up on a file that does not answer";
    });
}
