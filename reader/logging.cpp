#include "logging.h"

// Their messages are at the info level, below what these categories show
// unless asked.
Q_LOGGING_CATEGORY(lcStory, "morrowick.story", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRecord, "morrowick.record", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLinks, "morrowick.links", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSpeech, "morrowick.speech", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTextSize, "morrowick.textsize", QtWarningMsg)
