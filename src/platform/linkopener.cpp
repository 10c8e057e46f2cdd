/*
 * Hands an address to the replacement function when one is set, otherwise parses it as a URL for
 * the desktop.
 */
#include "linkopener.h"

#include <QDesktopServices>
#include <QUrl>

namespace linkopener {

namespace {
std::function<bool(const QString &)> &responder()
{
    static std::function<bool(const QString &)> r;
    return r;
}
} // namespace

bool open(const QString &address)
{
    if (responder())
        return responder()(address);
    // TolerantMode mends small slips, such as a bare space, before the validity check.
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

void setResponder(std::function<bool(const QString &)> r)
{
    responder() = std::move(r);
}

} // namespace linkopener
