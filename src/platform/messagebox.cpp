/*
 * Passes the box's text, title and icon to a replacement function when one is set, otherwise shows
 * a modal QMessageBox.
 */
#include "messagebox.h"

#include <QMessageBox>

namespace messagebox {

namespace {
std::function<void(const Shown &)> &responder()
{
    static std::function<void(const Shown &)> r;
    return r;
}

QMessageBox::Icon toolkitIcon(Icon icon)
{
    switch (icon) {
    case Critical:
        return QMessageBox::Critical;
    case Question:
        return QMessageBox::Question;
    case Exclamation:
        return QMessageBox::Warning;
    case Information:
        return QMessageBox::Information;
    }
    // Reached only by a value outside the enumerators, such as a cast 0.
    return QMessageBox::NoIcon;
}
} // namespace

void show(const QString &prompt, Icon icon, const QString &title, QWidget *parent)
{
    if (responder()) {
        responder()(Shown{prompt, title, icon});
        return;
    }
    QMessageBox box(toolkitIcon(icon), title, prompt, QMessageBox::Ok, parent);
    // Runs a nested event loop, so timers and other handlers may run before this returns.
    box.exec();
}

void setResponder(std::function<void(const Shown &)> r)
{
    responder() = std::move(r);
}

} // namespace messagebox
