#pragma once

#include "platform/commondialog.h"

#include <QList>
#include <QString>

#include <optional>

// A file dialog answered as a user would, in turn: each request is kept in
// `requests` and takes the next of `answers`; std::nullopt, or an empty
// queue, cancels.
struct DialogAnswers {
    QList<std::optional<QString>> answers;
    QList<CommonDialog::Request> requests;

    DialogAnswers() = default;
    Q_DISABLE_COPY_MOVE(DialogAnswers)

    // Answers dialog's requests from now on; keep this while dialog may ask.
    void attach(CommonDialog &dialog)
    {
        dialog.setResponder([this](const CommonDialog::Request &r) {
            requests << r;
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        });
    }
};
