#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Whether names are playable, asked on worker threads. On storage that has
// stopped answering a check never returns, and its thread stays with it, so
// the checks are bounded for the whole process: one waiting check per name,
// at most maxWaiting in all, and a name whose check has waited longer than
// stuckMs is answered "not playable" at once rather than asked again (a
// list that loops over a dead entry costs one thread, not one per lap).
namespace namechecks {

inline int maxWaiting = 8; // tests change both
inline int stuckMs = 5000;

// Runs on a worker: the playable path of a name, or empty.
using Check = std::function<QString(const QString &name)>;

// Calls answer(path) on context's thread, later (never from inside ask()),
// unless context has gone by then. path is empty when the name is not
// playable, its check is stuck, or no check could be started.
void ask(const QString &name, const Check &check, QObject *context,
         std::function<void(const QString &path)> answer);

// Checks under way now (tests).
int waiting();

} // namespace namechecks
