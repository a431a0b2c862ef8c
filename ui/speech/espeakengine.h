#pragma once

#include "speechengine.h"

#include <memory>

// The bundled Mandarin voice of the Windows reader: espeak-ng synthesises each
// sentence to memory, from the data in espeak-ng-data/ beside the program, and
// the system's sound device plays it. Unavailable, with the reason, when the
// data is missing or broken or there is no sound device.
std::unique_ptr<SpeechEngine> createEspeakEngine();
