#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Message boxes of the program, behind one seam so that tests can see what
// was shown and answer it.
namespace messagebox {

enum Icon { Critical = 16, Question = 32, Exclamation = 48, Information = 64 };

struct Shown {
    QString prompt;
    QString title;
    Icon icon;
};

// Shows a box with an OK button and waits for it to be closed.
void show(const QString &prompt, Icon icon, const QString &title, QWidget *parent = nullptr);

// Replaces the real box; pass an empty function to restore it.
void setResponder(std::function<void(const Shown &)> responder);

} // namespace messagebox
