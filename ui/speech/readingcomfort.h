#pragma once

#include "readaloud.h"
#include "speechengine.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QPlainTextEdit;

// Reading a story pane aloud, with the sentence followed on screen: what the
// window's reading commands (read, pause or go on, stop) do, and whether each
// makes sense at the moment. The window binds them to its keys and menu. Read
// and pause act only while the pane is shown.
//
// The speech engine is made the first time it is needed (see ensureReader),
// not before. Reading stops when the pane's text changes or the pane is hidden
// (another page shown, the window closed). With an empty factory (the program
// built without a speech engine) there is no reading aloud at all.
class ReadingComfort : public QObject
{
    Q_OBJECT

public:
    // Owned by parent.
    ReadingComfort(QPlainTextEdit *pane, QObject *parent,
                   SpeechEngineFactory factory = defaultSpeechEngineFactory());
    ~ReadingComfort() override;

    // Whether the program can read aloud at all.
    bool hasSpeech() const { return bool(m_factory); }

    // Reads from the sentence at the caret, or goes on after a pause.
    void read();
    // Pauses, or goes on after a pause.
    void togglePause();
    void stopReading(ReadAloud::StopReason why = ReadAloud::StopReason::Asked);

    // Whether each command makes sense now, for the menu's entries.
    bool canRead() const;
    bool canPause() const;
    bool canResume() const;
    bool canStop() const;
    // Why reading aloud is not ready, in a few words for the user; empty when it is.
    QString statusText() const;

    // Makes the speech engine, if it is not made yet.
    void ensureReader();

    // The engine to make when reading aloud is first asked for (tests put a
    // fake in); only before it is made.
    void setSpeechEngineFactory(SpeechEngineFactory factory) { m_factory = std::move(factory); }

    // Null until reading aloud is first asked for.
    SpeechEngine *engine() const { return m_engine.get(); }
    ReadAloud *reader() const { return m_reader.get(); }

signals:
    // What the commands can do, or the engine's state, may have changed.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QPlainTextEdit> m_pane;
    const QObject *m_paneObject;
    SpeechEngineFactory m_factory;
    std::unique_ptr<SpeechEngine> m_engine;
    std::unique_ptr<ReadAloud> m_reader; // after the engine, so that it goes first
};
