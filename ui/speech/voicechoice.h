#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

// A voice as a speech engine names it.
struct VoiceInfo
{
    QString name;
    QLocale locale;
};

// The voice to read the stories in: a Mandarin Chinese one, or none. Engines
// describe their voices unevenly: system engines give a Chinese locale
// (zh-CN, zh-TW), while espeak-ng's voices reach Qt with a locale it cannot
// name (the C locale) and say "Mandarin" only in their names. Cantonese and
// the other Chinese languages are not taken. Mainland voices come first, then
// other Mandarin ones; an engine's plain voice before its variants ("+name");
// among equals the first by name, so the choice does not depend on the
// engine's order.
std::optional<qsizetype> chooseMandarinVoice(const QList<VoiceInfo> &voices);
