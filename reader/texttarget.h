#pragma once

#include <QString>

// The story pane as the reader core fills it. The window hands in its pane,
// tests hand in fakes.
class TextTarget
{
public:
    virtual ~TextTarget() = default;

    // Whether the control shows exactly this text right now (edits by the user count).
    virtual bool showsText(const QString &text) const = 0;

    // Replaces the whole text, with the control redrawn once afterwards.
    virtual void replaceText(const QString &text) = 0;
};
