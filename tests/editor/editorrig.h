/*
 * Sets up the main window with its editor for tests and offers helpers that read and click list
 * rows. The order of the base classes matters: the fake file system is built before the main
 * window and destroyed after it. The constructor installs the editor first, because the store is
 * wired to the state this returns.
 */
#pragma once

#include "editor/editorstate.h"
#include "editor/frmedit.h"
#include "editorkit.h"
#include "fakeplayer.h"
#include "mainrig.h"
#include "platform/messagebox.h"
#include "platform/ui.h"
#include "player/frmmain.h"
#include "playlist/module1.h"
#include "startup/storewiring.h"

#include <QAbstractItemView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

// Installed before the main window and removed after it.
struct EditorRigFolders {
    FakeFs fake;
};

// The main window on a fake player with the editor installed and shown.
struct EditorRig : EditorRigFolders, MainRig {
    EditorState *state = nullptr;

    EditorRig()
    {
        state = installEditor(main.get());
        wireStore(main.get(), state);
        main->show();
    }

    FrmEdit *edit() const { return state->existing(); }

    // The user presses the main window's edit button.
    FrmEdit *open()
    {
        QTest::mouseClick(main->Command2, Qt::LeftButton);
        return edit();
    }
};

// Reads the display text of the top-level rows, first column only.
inline QStringList rowTexts(const QAbstractItemView *view)
{
    QStringList out;
    const QAbstractItemModel *m = view->model();
    for (int i = 0; i < m->rowCount(); ++i)
        out << m->index(i, 0).data().toString();
    return out;
}

inline QPoint rowCentre(const QAbstractItemView *view, int row)
{
    // visualRect gives viewport coordinates, so the click helpers send their events to the
    // viewport, not to the view.
    return view->visualRect(view->model()->index(row, 0)).center();
}

inline void clickRow(QAbstractItemView *view, int row)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, row));
}

inline void dblClickRow(QAbstractItemView *view, int row)
{
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, row));
}

// The whole text must match. The first match counts, and -1 means there is none.
inline int rowOf(const QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? -1 : list->row(found.first());
}
