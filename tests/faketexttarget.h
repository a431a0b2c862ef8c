#pragma once

#include "texttarget.h"

// Stands in for a text control: keeps the text exactly and counts replacements.
class FakeTextTarget : public TextTarget
{
public:
    bool showsText(const QString &t) const override { return text == t; }
    void replaceText(const QString &t) override
    {
        text = t;
        ++replacements;
    }

    QString text;
    int replacements = 0;
};
