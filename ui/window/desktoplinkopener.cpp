#include "desktoplinkopener.h"

#include "logging.h"

#include <QDesktopServices>
#include <QUrl>

void DesktopLinkOpener::openAddress(const QString &address)
{
    // The address is already in its final form: take it as encoded, not re-encode it.
    if (!QDesktopServices::openUrl(QUrl::fromEncoded(address.toUtf8())))
        qCInfo(lcLinks).noquote() << "the desktop did not open" << address;
}
