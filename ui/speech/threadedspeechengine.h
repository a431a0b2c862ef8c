#pragma once

#include "speechengine.h"

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <memory>

class QThread;

// The part of a speech engine that talks to the speech service, on a thread
// of its own: a service may take seconds to open, and may hang. The window's
// side (ThreadedSpeechEngine) calls these on that thread, and numbers the
// utterances it hands over; the reports carry those numbers back.
class ThreadedSpeechWorker : public QObject
{
    Q_OBJECT

public:
    // Finds the service and a voice: opened() or failed() follows.
    virtual void open() = 0;
    // Speaks the text, cutting off whatever was being spoken.
    virtual void say(quint64 serial, const QString &text) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Silences the service; no report about what was spoken follows.
    virtual void stop() = 0;
    // Silences the service and lets it go, before the thread ends.
    virtual void close() = 0;

    // The number of the utterance the window wants spoken, which it sets
    // before it hands over an utterance or stops one: a worker busy with one
    // can see at once that it is no longer wanted. Shared, as a thread left to
    // the end of the program may still look at it.
    using Wanted = std::shared_ptr<std::atomic<quint64>>;
    const Wanted &wanted() const { return m_wanted; }

signals:
    void opened(const QString &voice);
    void failed(const QString &reason);
    void started(quint64 serial);
    void finished(quint64 serial);

private:
    const Wanted m_wanted = std::make_shared<std::atomic<quint64>>(0);
};

// The window's side of a speech engine whose worker runs on a thread of its
// own: the window never waits for the service. The engine is Preparing until
// the worker has found a voice, and a service that has not answered within
// the patience time is taken as unavailable. Only reports about the current
// utterance are passed on.
class ThreadedSpeechEngine : public SpeechEngine
{
    Q_OBJECT

public:
    // How long closing waits for the service to let go. The window is gone
    // by then, and the process must end soon after it: a service that has not
    // let go by then is left to the end of the program.
    static constexpr int ClosingWaitMs = 500;

    // What tells one engine from another, in its thread's name, its patience
    // and its log. The words of the log are those of an engine through a
    // speech service; scripts look for some of these lines.
    struct Setup
    {
        QString threadName;
        int patienceMs = 0;
        // The reason given when the service has not answered in patienceMs.
        QString patienceReason;
        // The words of the log lines: "UNANSWERING has not answered in N ms",
        // "UNLETTING did not let go within N ms; ...", "VOICE NAME ready N ms
        // after the engine was made", "UNAVAILABLE N ms after the engine was
        // made: REASON", "UTTERANCE N started" and "CLOSED closed in N ms".
        const char *unanswering = "the speech service";
        const char *unletting = "the speech service";
        const char *voice = "voice";
        const char *unavailable = "reading aloud unavailable";
        const char *utterance = "utterance";
        const char *closed = "speech engine";
        // Whether giving up is for good: a voice found after the patience ran
        // out, or a second failure, is ignored.
        bool givingUpIsFinal = false;
        // Whether a failure silences the worker, so that nothing more is said.
        bool failureSilences = false;
    };

    // Takes the worker, moves it to the engine's thread and opens it there.
    ThreadedSpeechEngine(ThreadedSpeechWorker *worker, Setup setup, QObject *parent = nullptr);
    // Silences the engine and ends its thread: nothing is spoken afterwards.
    ~ThreadedSpeechEngine() override;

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

    const Setup m_setup;
    QThread *m_thread;
    ThreadedSpeechWorker *m_worker;
    const ThreadedSpeechWorker::Wanted m_wanted;
    QElapsedTimer m_clock; // since the engine was made
    QTimer m_patience;
    Availability m_availability = Availability::Preparing;
    QString m_reason;
    QString m_voice;
    // Each utterance is numbered, so that reports about one that was stopped
    // or replaced are told apart from reports about the current one.
    quint64 m_serial = 0;
};
