#pragma once

// The editor's song search driven as a user does, and watched while it walks.
#include "editor/browselists.h"
#include "editor/editorwidgets.h"
#include "editorrig.h"
#include "platform/filesystemwait.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace searchkit {

inline const QString busy = QStringLiteral("请稍候,正在搜索...");
inline const QString ready = QStringLiteral("就绪");

inline QString found(int count)
{
    return QStringLiteral("已搜索到%1个文件").arg(count);
}

// Types text into a field as an input method commits it (QTest types
// Latin-1 only).
inline void type(QLineEdit *field, const QString &text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(field, &commit);
}

// Runs step(n) on the n-th tick of a zero timer that comes while a search of
// the editor is walking (panel 1 busy), that is from inside the walk's event
// processing, as a user's click would.
class DuringWalk {
public:
    DuringWalk(FrmEdit *edit, std::function<void(int)> step) : m_edit(edit), m_step(std::move(step))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_edit && m_edit->StatusBar1->panelText(1) == busy)
                m_step(++ticks);
        });
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    int ticks = 0;

private:
    QPointer<FrmEdit> m_edit;
    std::function<void(int)> m_step;
    QTimer m_timer;
};

// Counts the paints of a widget and the text panel 2 showed at each.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(StatusBar *bar) : m_bar(bar) { bar->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_bar->panelText(1) == busy)
            shown << m_bar->panelText(2);
        return false;
    }
    QStringList shown; // panel 2 at each paint during a walk

private:
    StatusBar *m_bar;
};

// The editor over temporary folder trees, for the tests of its search.
struct Fixture {
    void setUp()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        root = native(QDir::cleanPath(tmp->path()));
        rig = std::make_unique<EditorRig>();
    }
    void tearDown()
    {
        fs::folderLimitMs = folderLimit;
        rig.reset();
        tmp.reset();
    }
    QString at(const QString &relative) const
    {
        return relative == "." ? root : native(tmp->path() + '/' + relative);
    }
    FrmEdit *openAt(const QString &relative)
    {
        FrmEdit *e = rig->open();
        if (e && e->Dir1->setPath(at(relative)))
            return e;
        return nullptr;
    }
    QStringList reads() const { return rig->fake.reads(); }

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<EditorRig> rig;
    QString root;
    const int folderLimit = fs::folderLimitMs;
};

} // namespace searchkit

using searchkit::busy;
using searchkit::DuringWalk;
using searchkit::found;
using searchkit::PaintSpy;
using searchkit::ready;
using searchkit::type;
