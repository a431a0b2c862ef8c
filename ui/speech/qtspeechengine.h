#pragma once

#include "speechengine.h"

#include <QElapsedTimer>
#include <QTimer>

class QThread;
class SpeechWorker;

// The system's speech engine through Qt's speech module, with a Mandarin voice.
// Connecting to the service and listing its voices takes a second or more
// (speech-dispatcher with espeak-ng lists some two thousand voices), so all of
// it runs on a thread of its own and the window never waits for it: the
// engine is Preparing until a voice is found. A service that has not answered
// within PatienceMs is taken as unavailable. A paused utterance is said again
// from its start when the reading goes on.
class QtSpeechEngine : public SpeechEngine
{
    Q_OBJECT

public:
    static constexpr int PatienceMs = 15000;
    // How long closing waits for the service to let go. The window is gone
    // by then, and the process must end soon after it: a service that has not
    // let go by then is left to the end of the program.
    static constexpr int ClosingWaitMs = 500;

    explicit QtSpeechEngine(QObject *parent = nullptr);
    // Silences the engine and ends its thread: nothing is spoken afterwards.
    ~QtSpeechEngine() override;

    Availability availability() const override { return m_availability; }
    QString unavailableReason() const override { return m_reason; }
    QString voiceName() const override { return m_voice; }

    void say(const QString &text) override;
    void pause() override;
    void resume() override;
    void stop() override;

private:
    void opened(const QString &voice);
    void failed(const QString &reason);
    void started(quint64 serial);
    void finished(quint64 serial);

    QThread *m_thread;
    SpeechWorker *m_worker;
    QElapsedTimer m_clock; // since the engine was made
    QTimer m_patience;
    Availability m_availability = Availability::Preparing;
    QString m_reason;
    QString m_voice;
    // Each utterance is numbered, so that reports about one that was stopped
    // or replaced are told apart from reports about the current one.
    quint64 m_serial = 0;
};
