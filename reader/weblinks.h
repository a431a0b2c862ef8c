#pragma once

#include <QString>

// The product code sent in every web link: empty until the window sets it at
// creation, then kept for the life of the process.
extern QString ProductCode;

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

// Builds the link with the current ProductCode and the version text read at the
// moment of the click, and opens it. The outcome is not looked at.
void openWebLink(WebLink link, const QString &version, LinkOpener &opener);
