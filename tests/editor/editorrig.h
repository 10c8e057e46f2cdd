#pragma once

#include "editor/editorstate.h"
#include "editor/frmedit.h"
#include "editorkit.h"
#include "fakeplayer.h"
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

// The main window on a fake player with the editor installed, file dialogs
// answered from a queue (empty queue: cancel) and message boxes recorded.
struct EditorRig {
    FakeFoldersInstalled fake;
    FakePlayer *player = nullptr;
    std::unique_ptr<FrmMain> main;
    EditorState *state = nullptr;
    QList<std::optional<QString>> answers;
    QList<CommonDialog::Request> requests;
    QList<messagebox::Shown> messages;

    EditorRig()
    {
        Module1::reset();
        player = new FakePlayer;
        main = std::make_unique<FrmMain>(player);
        for (QTimer *t : {&main->Timer4, &main->Timer6})
            t->stop(); // no ticks in the way
        state = installEditor(main.get());
        wireStore(main.get(), state);
        main->CommonDialog1.setResponder([this](const CommonDialog::Request &r) {
            requests << r;
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        });
        messagebox::setResponder([this](const messagebox::Shown &s) { messages << s; });
        main->show();
    }

    ~EditorRig()
    {
        messagebox::setResponder({});
        main.reset();
        Module1::reset();
    }

    FrmEdit *edit() const { return state->existing(); }

    // The user presses the main window's edit button.
    FrmEdit *open()
    {
        QTest::mouseClick(main->Command2, Qt::LeftButton);
        return edit();
    }
};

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

inline int rowOf(const QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? -1 : list->row(found.first());
}
