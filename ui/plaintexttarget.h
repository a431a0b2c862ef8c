#pragma once

#include "texttarget.h"

class QPlainTextEdit;

// A plain-text control as the reader core's text target. The control reports its
// text with LF line ends, so the text last put in is kept to compare with; an
// edit by the user since then makes any text differ.
class PlainTextTarget : public TextTarget
{
public:
    explicit PlainTextTarget(QPlainTextEdit *edit) : m_edit(edit) {}

    bool showsText(const QString &text) const override;
    void replaceText(const QString &text) override;

private:
    QPlainTextEdit *m_edit;
    QString m_shown;
};
