#pragma once

#include <QLoggingCategory>

// Why a story was not shown, a record not read or written, a link not opened;
// what reading aloud did (the speech engine and its voice, each sentence, each
// stop); the text sizes chosen. Silent by default, as the reader never
// troubles its user with them; turned on with QT_LOGGING_RULES="morrowick.*=true"
// to explain a report such as "it forgot my story" or "it stopped reading".
Q_DECLARE_LOGGING_CATEGORY(lcStory)
Q_DECLARE_LOGGING_CATEGORY(lcRecord)
Q_DECLARE_LOGGING_CATEGORY(lcLinks)
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)
Q_DECLARE_LOGGING_CATEGORY(lcTextSize)
