#pragma once

#include <QString>

enum class WebLink { Update, Online, Promotion };

// The maker's web host, fixed by the build.
QString webHost();

// "http://", the host, the link's path and query, the product code and the version,
// joined as they are: nothing is escaped.
QString webLinkAddress(WebLink link, const QString &productCode, const QString &version);

// Hands an address to whatever opens web pages. The real one asks the desktop's
// browser and does not wait; tests put in their own.
class LinkOpener
{
public:
    virtual ~LinkOpener() = default;
    virtual void openAddress(const QString &address) = 0;
};
