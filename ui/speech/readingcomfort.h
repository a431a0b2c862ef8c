#pragma once

#include "readaloud.h"
#include "speechengine.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QPlainTextEdit;

// Reading comfort for a story pane: reading aloud with the sentence followed
// on screen, and a larger or smaller text.
//
// It gives the pane a context menu (the standard edit actions, then 朗读, 暂停,
// 继续 and 停止朗读) and the window these keys, wherever its focus is:
// F5 reads from the caret (or goes on after a pause), F6 pauses and goes on,
// F7 stops; Ctrl+Plus (Ctrl+=, keypad plus), Ctrl+Minus and Ctrl+0, and
// Ctrl+wheel over the pane, make the pane's text larger, smaller, or 19
// pixels again. Only the pane's font changes, and only while the program runs.
//
// The speech engine is made the first time the menu opens or F5 is pressed,
// not before. Reading stops when the pane's text changes or the pane is hidden
// (another page shown, the window closed). With an empty factory (the program
// built without a speech engine) there is no reading aloud at all: no menu
// entries, no keys.
class ReadingComfort : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultTextPixels = 19;
    static constexpr int SmallestTextPixels = 13;
    static constexpr int LargestTextPixels = 48;

    // Owned by the window.
    ReadingComfort(QPlainTextEdit *pane, QWidget *window,
                   SpeechEngineFactory factory = defaultSpeechEngineFactory());
    ~ReadingComfort() override;

    void stopReading(ReadAloud::StopReason why = ReadAloud::StopReason::Asked);

    // The engine to make when reading aloud is first asked for (tests put a
    // fake in); only before it is made.
    void setSpeechEngineFactory(SpeechEngineFactory factory) { m_factory = std::move(factory); }

    // The pane's context menu; the caller owns it.
    QMenu *createContextMenu();

    int textPixelSize() const;
    // Null until reading aloud is first asked for.
    SpeechEngine *engine() const { return m_engine.get(); }
    ReadAloud *reader() const { return m_reader.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *addWindowAction(const QList<QKeySequence> &keys);
    QAction *addMenuItem(const QString &text);
    void ensureReader();
    void updateActions();
    QString statusText() const;
    void logMenu() const;
    void read();
    void togglePause();
    void stepTextSize(int steps);
    void setTextPixelSize(int pixels);
    void showContextMenu(const QPoint &position);

    QPointer<QPlainTextEdit> m_pane;
    const QObject *m_paneObject;
    QObject *m_viewport;
    SpeechEngineFactory m_factory;
    std::unique_ptr<SpeechEngine> m_engine;
    std::unique_ptr<ReadAloud> m_reader; // after the engine, so that it goes first

    QAction *m_readItem = nullptr;
    QAction *m_pauseItem = nullptr;
    QAction *m_resumeItem = nullptr;
    QAction *m_stopItem = nullptr;
    QPointer<QAction> m_note; // the open menu's line on the engine's state
    int m_wheelDelta = 0;
};
