#include "speechengine.h"

#ifdef MORROWICK_HAVE_SPEECH
#include "qtspeechengine.h"
#endif

SpeechEngineFactory defaultSpeechEngineFactory()
{
#ifdef MORROWICK_HAVE_SPEECH
    return [] { return std::unique_ptr<SpeechEngine>(new QtSpeechEngine); };
#else
    return {};
#endif
}
