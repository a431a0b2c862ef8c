#pragma once

#include "weblinks.h"

// Opens web addresses in the desktop's default browser without waiting for it.
class DesktopLinkOpener : public LinkOpener
{
public:
    void openAddress(const QString &address) override;
};
