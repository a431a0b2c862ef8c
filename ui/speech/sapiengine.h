#pragma once

#include "threadedspeechengine.h"

#include <functional>
#include <optional>

// sapi.h needs the Windows types declared before it.
#include <windows.h>

#include <sapi.h>
#include <wrl/client.h>

// Windows' own voices (SAPI 5), through COM, with a Chinese voice. Everything
// that touches SAPI runs on a thread of its own with COM set up there, so the
// window never waits for it: the engine is Preparing until a voice is chosen
// and has shown it can speak. Each sentence is spoken asynchronously; SAPI
// tells its start and its end through an event handle the thread waits on.
// A voice that refuses to speak, or does not start a sentence within
// SilenceMs, makes the engine unavailable, so that another engine can take over.
class SapiEngine : public ThreadedSpeechEngine
{
    Q_OBJECT

public:
    // What the engine's thread opens: a voice and the voices installed. The
    // program opens Windows' own (see createSapiEngine); tests stand fakes in.
    using Connect = std::function<HRESULT(ISpVoice **voice, IEnumSpObjectTokens **voices)>;

    static constexpr int PatienceMs = 5000;
    static constexpr int SilenceMs = 5000;

    explicit SapiEngine(Connect connectVoice, int patienceMs = PatienceMs, int silenceMs = SilenceMs,
                        QObject *parent = nullptr);
};

// A voice SAPI has installed, as the engine chooses among them.
struct SapiVoice
{
    Microsoft::WRL::ComPtr<ISpObjectToken> token;
    QString name;
    QString languages; // its Language attribute: language ids in hexadecimal, ";" between them
};

// The voice to read Chinese with: the first one for Simplified Chinese (804),
// else the first for Traditional Chinese (404, C04), else none.
std::optional<SapiVoice> chooseSapiVoice(IEnumSpObjectTokens *voices);

// Windows' own voices, through SAPI.
std::unique_ptr<SpeechEngine> createSapiEngine();
