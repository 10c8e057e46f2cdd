#pragma once

#include <QLoggingCategory>
#include <QString>

// Counts the songs the player took over from mpv going on by itself (the
// hand-over at a real sound output), from the player's own debug word, while
// one of these lives. One at a time.
class HandOvers {
public:
    HandOvers()
    {
        count() = 0;
        QLoggingCategory::setFilterRules(QStringLiteral("quillsong.mpv.debug=true"));
        previous() = qInstallMessageHandler(&HandOvers::handler);
    }
    ~HandOvers()
    {
        qInstallMessageHandler(previous());
        QLoggingCategory::setFilterRules(QString());
    }
    HandOvers(const HandOvers &) = delete;
    HandOvers &operator=(const HandOvers &) = delete;

    int taken() const { return count(); }

private:
    static int &count()
    {
        static int n = 0;
        return n;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
    // The player's other debug words are dropped: at this level mpv's own
    // messages would flood the test's output.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtDebugMsg && qstrcmp(context.category, "quillsong.mpv") == 0) {
            if (message.startsWith(QLatin1String("taking over the next file")))
                ++count();
            return;
        }
        previous()(type, context, message);
    }
};
