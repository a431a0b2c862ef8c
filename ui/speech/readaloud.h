#pragma once

#include "sentences.h"
#include "speechengine.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class QPlainTextEdit;

// Reads a text pane aloud, one sentence at a time, from the sentence at its
// caret to the end of its text. The sentence being read is marked with an
// extra selection of the pane's and kept in view; neither the text nor the
// user's cursor and selection are touched. Any change of the pane's text
// stops the reading at once.
class ReadAloud : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle, Reading, Paused };
    Q_ENUM(State)
    // Why a reading ended, as the speech log tells it.
    enum class StopReason { Asked, EndOfText, TextChanged, PaneHidden, EngineUnavailable, Closed };

    ReadAloud(QPlainTextEdit *pane, SpeechEngine *engine, QObject *parent = nullptr);
    ~ReadAloud() override;

    State state() const { return m_state; }
    // The sentence being read, if one is.
    std::optional<Sentence> currentSentence() const;

    // From the sentence at the caret (the start of the selection, if there is
    // one), or from the beginning when the caret is past the last sentence.
    // While the engine is still preparing, reading begins once it is ready.
    void start();
    void pause();
    void resume();
    void stop(StopReason why = StopReason::Asked);

signals:
    void stateChanged(ReadAloud::State state);
    // A new sentence is being read (its range in the pane's text).
    void sentenceStarted(qsizetype start, qsizetype length);

private:
    void setState(State state, const char *why = nullptr);
    void begin();
    void speakFrom(qsizetype index);
    void utteranceFinished();
    void availabilityChanged();
    void highlight(const std::optional<Sentence> &sentence);
    void keepInView(const Sentence &sentence);

    QPointer<QPlainTextEdit> m_pane;
    SpeechEngine *m_engine;
    State m_state = State::Idle;
    QString m_text;
    QList<Sentence> m_sentences;
    qsizetype m_index = -1;        // the sentence being read; -1 while waiting for the engine
    qsizetype m_startPosition = 0; // where a reading that waits for the engine begins
    bool m_finishedWhilePaused = false;
};
