#include "storewiring.h"

#include "editor/browselists.h"
#include "editor/editorstate.h"
#include "editor/frmedit.h"
#include "player/frmmain.h"
#include "player/mediaplayer.h"
#include "playlist/module1.h"
#include "playlist/storeviews.h"

#include <QLineEdit>
#include <QPointer>

namespace {

class ProgramViews final : public QObject, public StoreViews {
public:
    ProgramViews(FrmMain *main, EditorState *editor) : QObject(main), m_main(main), m_editor(editor)
    {}
    ~ProgramViews() override
    {
        if (Module1::views() == this)
            Module1::install(nullptr);
    }

    PlaylistModel *rows() override { return &m_main->rows; }
    ListView *editorList() override { return m_editor ? m_editor->frmEdit()->List : nullptr; }
    QString listName() override
    {
        return m_editor ? m_editor->frmEdit()->txtListName->text() : QString();
    }
    // The folder the chosen name is listed in: after a search the file list
    // shows a match's folder, not the folder list's, and a path built from
    // the folder list would name a file that is not there.
    QString folderPath() override
    {
        return m_editor ? m_editor->frmEdit()->File1->Path() : QString();
    }
    QString fileName() override
    {
        return m_editor ? m_editor->frmEdit()->File1->FileName() : QString();
    }
    void setPlayerFile(const QString &path) override { m_main->MediaPlayer1->setFileName(path); }
    CommonDialog *dialog() override { return &m_main->CommonDialog1; }
    QWidget *window() override { return m_main; }

private:
    FrmMain *m_main;
    QPointer<EditorState> m_editor;
};

} // namespace

StoreViews *wireStore(FrmMain *main, EditorState *editor)
{
    auto *views = new ProgramViews(main, editor);
    Module1::install(views);
    return views;
}
