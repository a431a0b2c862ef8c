#include "speechengine.h"

#ifdef MORROWICK_HAVE_SPEECH
#include "qtspeechengine.h"
#endif
#ifdef MORROWICK_HAVE_ESPEAK
#include "espeakengine.h"
#endif

SpeechEngineFactory defaultSpeechEngineFactory()
{
#ifdef MORROWICK_HAVE_SPEECH
    return [] { return std::unique_ptr<SpeechEngine>(new QtSpeechEngine); };
#elif defined(MORROWICK_HAVE_ESPEAK)
    return [] { return createEspeakEngine(); };
#else
    return {};
#endif
}
