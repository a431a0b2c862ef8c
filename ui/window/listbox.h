#pragma once

#include "typeahead.h"

#include <QListWidget>

// The catalogue list. It decides what counts as the user choosing a row and
// reports exactly that through chosen(): a press of the left button on a row
// (also on the row already chosen, and whatever the modifiers), a drag with
// the left button onto another row, the arrow and paging keys, and typed
// characters through the type-ahead. Nothing else chooses: not the other
// mouse buttons, not the focus arriving, not a selection made by the program,
// not a key with Ctrl, Alt or Meta other than the arrow and paging keys.
class TListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit TListBox(QWidget *parent = nullptr);

    // Chooses a row as the user does (highlighted, scrolled into view and
    // reported through chosen()), for commands that choose; a row outside the
    // list chooses nothing.
    void chooseRow(int row);

    // Highlights a row as the program's own doing, scrolled into view; a row
    // outside the list highlights nothing. Never reported as chosen.
    void selectQuietly(int row);

    // The type-ahead, for tests to give it a clock of their own.
    TypeAhead &typeAhead() { return m_typeAhead; }

signals:
    void chosen(int row);

protected:
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList rowTexts() const;
    void choose(std::optional<int> row);
    void typeAheadText(const QString &text);

    TypeAhead m_typeAhead;
    // A row highlighted before the list was shown, to scroll to once it has its size.
    std::optional<int> m_scrollOnShow;
};
