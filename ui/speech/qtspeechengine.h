#pragma once

#include "threadedspeechengine.h"

// The system's speech engine through Qt's speech module, with a Mandarin voice.
// Connecting to the service and listing its voices takes a second or more
// (speech-dispatcher with espeak-ng lists some two thousand voices), so all of
// it runs on a thread of its own and the window never waits for it: the
// engine is Preparing until a voice is found. A service that has not answered
// within PatienceMs is taken as unavailable. A paused utterance is said again
// from its start when the reading goes on.
class QtSpeechEngine : public ThreadedSpeechEngine
{
    Q_OBJECT

public:
    static constexpr int PatienceMs = 15000;

    explicit QtSpeechEngine(QObject *parent = nullptr);
};
