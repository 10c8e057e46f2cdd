#pragma once

#include <QString>

#include <functional>

// Hands web and mail addresses to the desktop's default handler, behind one
// seam so that tests can see the exact address without opening anything.
namespace linkopener {

// Opens the address with its default handler; false when none took it.
bool open(const QString &address);

// Replaces the desktop handler; pass an empty function to restore it.
void setResponder(std::function<bool(const QString &)> responder);

} // namespace linkopener
