#include "plaintexttarget.h"

#include <QPlainTextEdit>

bool PlainTextTarget::showsText(const QString &text) const
{
    return !m_edit->document()->isModified() && text == m_shown;
}

void PlainTextTarget::replaceText(const QString &text)
{
    // One repaint for the whole change, not one per layout step.
    m_edit->setUpdatesEnabled(false);
    m_edit->setPlainText(text);
    m_edit->document()->setModified(false);
    m_edit->setUpdatesEnabled(true);
    m_shown = text;
}
