#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The program's one open/save dialog. Settings stay from one use to the next.
//  Filter   "description|pattern[|description|pattern...]"; "*.*" means every
//           file, names without a dot included.
//  Flags    2 asks before overwriting an existing file; 16 (a Help button) has
//           no equivalent and is ignored.
//  FileName before a dialog the name offered, after it the name chosen; kept
//           when the user cancels.
class CommonDialog {
public:
    enum FlagBits { OverwritePrompt = 2, ShowHelp = 16 };
    enum class Kind { Open, Save };

    // What a dialog is asked to show; handed to the responder.
    struct Request {
        Kind kind;
        QString fileName;
        QStringList nameFilters; // in the toolkit's "description (patterns)" form
        bool confirmOverwrite;
        // Where it starts: the offered name's folder, else the folder of the
        // last name chosen, else the current one; the home folder when that
        // one does not answer at once (a share that has gone).
        QString folder;
    };
    // Answers a request with the chosen name, or nothing for cancel. Tests
    // install one to play the user; the default shows a real file dialog.
    using Responder = std::function<std::optional<QString>(const Request &)>;

    explicit CommonDialog(QWidget *parent = nullptr);

    QString Filter;
    int Flags = 0;
    QString FileName;

    // Both return true when the user chose a name, false on cancel.
    bool ShowOpen();
    bool ShowSave();

    void setResponder(Responder responder) { m_responder = std::move(responder); }

    static QStringList toNameFilters(const QString &filter);

    // How long the folder a dialog would start in may take to answer.
    static inline int folderCheckMs = 500;

private:
    bool show(Kind kind);
    QString startFolder() const;
    std::optional<QString> runFileDialog(const Request &request);

    QWidget *m_parent;
    Responder m_responder;
    QString m_lastFolder;
};
