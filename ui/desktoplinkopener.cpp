#include "desktoplinkopener.h"

#include <QDesktopServices>
#include <QUrl>

void DesktopLinkOpener::openAddress(const QString &address)
{
    // The address is already in its final form: take it as encoded, not re-encode it.
    QDesktopServices::openUrl(QUrl::fromEncoded(address.toUtf8()));
}
