#pragma once

#include "texttarget.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A story file over this size is more than the story pane takes; it is refused
// before it is read, so a stray huge file can neither hang nor exhaust memory.
inline constexpr qint64 MaxStoryFileBytes = qint64(64) * 1024 * 1024;

// <program folder>/txt/0<n>.txt below 100, <program folder>/txt/<n>.txt from 100:
// stories 1 to 9 are 01.txt to 09.txt, and no story is ever read from 001.txt.
QString storyPath(const QString &programFolder, int storyNumber);

// All bytes of a regular file of at most maxBytes, or nothing when it is missing,
// not a regular file, can't be opened or is larger.
std::optional<QByteArray> readWholeFile(const QString &path, qint64 maxBytes = MaxStoryFileBytes);

// The decoded text of a story file, or nothing when the file can't be loaded.
std::optional<QString> loadStoryText(const QString &path);

// Puts a decoded story into the pane with CR LF line ends and up to its first NUL;
// a pane that already shows exactly that text is left alone.
void showStoryText(TextTarget &pane, const QString &decoded);
