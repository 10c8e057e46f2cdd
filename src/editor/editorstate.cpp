#include "editorstate.h"

#include "browselists.h"
#include "frmedit.h"
#include "player/frmmain.h"

#include <QGroupBox>
#include <QLineEdit>

EditorState::EditorState(FrmMain *main) : QObject(main), m_main(main) {}

FrmEdit *EditorState::frmEdit()
{
    if (!m_edit) {
        // Known before Load runs: Load rebuilds the views, which reach the
        // editor's List through this same call.
        m_edit = new FrmEdit(m_main);
        connect(m_edit, &FrmEdit::unloaded, this, &EditorState::unload);
        m_edit->Form_Load();
    }
    return m_edit;
}

FrmEdit *EditorState::existing() const
{
    return m_edit;
}

void EditorState::openEditor()
{
    FrmEdit *edit = frmEdit();
    edit->txtListName->setText(m_main->fraList->title());
    // An editor already open comes to the front.
    const bool wasOpen = edit->isVisible();
    edit->show();
    if (wasOpen) {
        edit->raise();
        edit->activateWindow();
    }
}

void EditorState::unload()
{
    // Gone for every later use at once; the object goes once its close
    // event has returned.
    if (FrmEdit *edit = m_edit) {
        m_edit = nullptr;
        edit->deleteLater();
    }
}

EditorState *installEditor(FrmMain *main)
{
    auto *state = new EditorState(main);
    main->openEditor = [state] { state->openEditor(); };
    main->setListName = [state](const QString &name) {
        state->frmEdit()->txtListName->setText(name);
    };
    return state;
}
