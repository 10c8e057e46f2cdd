/*
 * Runs each name's check on a detached thread and shares its result with everyone who asked in the
 * meantime. ask() joins a check under way, answers empty at once, or starts a new thread. When the
 * check returns, its worker takes the waiters out of the registry and queues their answers on the
 * application object. Callers and workers meet only in the registry, whose mutex guards the map
 * and the entries in it.
 */
#include "namechecks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace namechecks {

namespace {

struct Waiter {
    QPointer<QObject> context;
    std::function<void(const QString &)> answer;
};

struct Entry {
    QElapsedTimer age;
    QList<Waiter> waiters;
};

struct Registry {
    std::mutex m;
    QHash<QString, std::shared_ptr<Entry>> waiting;
};

// Never destroyed: a check left waiting may return after main() has.
Registry &registry()
{
    static auto *r = new Registry;
    return *r;
}

void post(const Waiter &waiter, const QString &path)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Through the application object: the context may go before this runs.
    QMetaObject::invokeMethod(
        app,
        [waiter, path] {
            if (waiter.context)
                waiter.answer(path);
        },
        Qt::QueuedConnection);
}

} // namespace

void ask(const QString &name, const Check &check, QObject *context,
         std::function<void(const QString &)> answer)
{
    const Waiter waiter{context, std::move(answer)};
    Registry &r = registry();
    std::unique_lock lock(r.m);
    if (const auto found = r.waiting.constFind(name); found != r.waiting.cend()) {
        const std::shared_ptr<Entry> &entry = *found;
        // Only the newcomer is turned away: earlier waiters stay in the entry and are answered if
        // the check ever returns.
        if (entry->age.elapsed() > stuckMs) {
            lock.unlock();
            post(waiter, {});
        } else {
            entry->waiters << waiter;
        }
        return;
    }
    // Stuck checks keep their place in the map, so with maxWaiting at 8, eight of them refuse
    // every new name until one returns.
    if (r.waiting.size() >= maxWaiting) {
        lock.unlock();
        post(waiter, {});
        return;
    }
    auto entry = std::make_shared<Entry>();
    entry->age.start();
    entry->waiters << waiter;
    r.waiting.insert(name, entry);
    try {
        std::thread([name, check, entry] {
            const QString path = check(name);
            QList<Waiter> waiters;
            {
                Registry &r = registry();
                const std::lock_guard lock(r.m);
                // Emptying the list and removing the entry under one lock leaves no gap: a later
                // ask() either joined in time to be answered or starts a fresh check.
                waiters = std::exchange(entry->waiters, {});
                if (r.waiting.value(name) == entry)
                    r.waiting.remove(name);
            }
            for (const Waiter &w : std::as_const(waiters))
                post(w, path);
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the name is not playable now.
        r.waiting.remove(name);
        lock.unlock();
        post(waiter, {});
    }
}

int waiting()
{
    Registry &r = registry();
    const std::lock_guard lock(r.m);
    return int(r.waiting.size());
}

} // namespace namechecks
