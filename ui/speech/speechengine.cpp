#include "speechengine.h"

#ifdef Q_OS_WIN
#include "fallbackspeechengine.h"
#include "sapiengine.h"
#ifdef MORROWICK_HAVE_ESPEAK
#include "espeakengine.h"
#endif
#endif

#ifdef MORROWICK_HAVE_SPEECH
#include "qtspeechengine.h"
#endif

namespace {

SpeechEngineFactory &replacement()
{
    static SpeechEngineFactory factory;
    return factory;
}

SpeechEngineFactory systemSpeechEngineFactory()
{
#if defined(Q_OS_WIN)
    // Windows' own Chinese voice when there is one that speaks, else the
    // Mandarin voice that comes with the program.
    return [] {
        QList<SpeechEngineFactory> engines{createSapiEngine};
#ifdef MORROWICK_HAVE_ESPEAK
        engines.append(createEspeakEngine);
#endif
        return std::unique_ptr<SpeechEngine>(new FallbackSpeechEngine(engines));
    };
#elif defined(MORROWICK_HAVE_SPEECH)
    return [] { return std::unique_ptr<SpeechEngine>(new QtSpeechEngine); };
#else
    return {};
#endif
}

} // namespace

SpeechEngineFactory defaultSpeechEngineFactory()
{
    SpeechEngineFactory system = systemSpeechEngineFactory();
    return system && replacement() ? replacement() : system;
}

void replaceSystemSpeechEngine(SpeechEngineFactory factory)
{
    replacement() = std::move(factory);
}
