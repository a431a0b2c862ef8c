#pragma once

#include <QString>

#include <optional>

// The bundled voice's data is used only when it is whole: the synthesiser
// trusts what it reads, so a damaged phoneme table crashes it and a missing
// dictionary leaves a voice that says nothing. The build lists every data file
// with its SHA-256 in this file of the data folder, as sha256sum writes it
// ("<64 hex digits>  <path relative to the folder>", a line each).
inline constexpr char16_t VoiceDataSums[] = u"SHA256SUMS";

// What is wrong with the data in the folder, in a few words for the log, or
// nothing when every file listed is there as listed.
std::optional<QString> voiceDataFault(const QString &folder);
