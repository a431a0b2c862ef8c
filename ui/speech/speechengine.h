#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// What reading aloud needs of a speech engine: whether it can read Chinese,
// and one utterance at a time. The reader's window uses the system's engine
// (see defaultSpeechEngineFactory); tests stand a fake in.
class SpeechEngine : public QObject
{
    Q_OBJECT

public:
    enum class Availability {
        Preparing,  // still finding the service and a voice
        Available,  // a Chinese voice is ready
        Unavailable // see unavailableReason()
    };
    Q_ENUM(Availability)

    using QObject::QObject;

    virtual Availability availability() const = 0;
    // Why reading aloud is not possible, in a few words for the user.
    virtual QString unavailableReason() const = 0;
    virtual QString voiceName() const = 0;

    // Speaks the text, cutting off whatever was being spoken.
    virtual void say(const QString &text) = 0;
    // Holds the utterance being spoken; resume() goes on with it, from where
    // it was held or, with engines that can't hold one, from its start.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Silences the engine at once; what was being said is dropped, and reports
    // about it no longer arrive.
    virtual void stop() = 0;

signals:
    void availabilityChanged();
    void utteranceStarted();
    // The text last given to say() has been spoken to its end.
    void utteranceFinished();
};

using SpeechEngineFactory = std::function<std::unique_ptr<SpeechEngine>()>;

// The system's speech engine: on Windows its own voices, then the Mandarin
// voice that comes with the program; elsewhere Qt's speech module, or an empty
// factory when the program was built without it.
SpeechEngineFactory defaultSpeechEngineFactory();

// Puts another engine in the system's place in defaultSpeechEngineFactory, for
// tests that need no voice and must not reach the system's speech library; a
// program built without an engine stays without one.
void replaceSystemSpeechEngine(SpeechEngineFactory factory);
