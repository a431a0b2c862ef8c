#pragma once

#include <QObject>
#include <QPointer>

class QPlainTextEdit;

// The size of the story pane's text, while the program runs: a step larger or
// smaller (each about a tenth), or the usual size again; Ctrl with the mouse
// wheel over the pane steps it too. Only the pane's font changes.
class PaneTextSize : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultPixels = 19;
    static constexpr int SmallestPixels = 13;
    static constexpr int LargestPixels = 48;

    // Owned by parent.
    PaneTextSize(QPlainTextEdit *pane, QObject *parent);

    int pixels() const;
    void larger() { step(1); }
    void smaller() { step(-1); }
    void usual() { setPixels(DefaultPixels); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step(int steps);
    void setPixels(int pixels);

    QPointer<QPlainTextEdit> m_pane;
    QObject *m_viewport;
    int m_wheelDelta = 0;
};
