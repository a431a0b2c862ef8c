#pragma once

#include "programfolder.h"
#include "textencoding.h"

#include <QString>

#include <optional>

// A story file over this size is more than the story pane takes; it is refused
// before it is read, so a stray huge file can neither hang nor exhaust memory.
inline constexpr qint64 MaxStoryFileBytes = qint64(64) * 1024 * 1024;

// The story's file in the program folder: txt/0<n>.txt below 100, txt/<n>.txt
// from 100. Stories 1 to 9 are 01.txt to 09.txt; no story is read from 001.txt.
QString storyFileName(int storyNumber);

// The decoded text of a story, or nothing when its file can't be loaded.
std::optional<QString> loadStoryText(const ProgramFolder &folder, int storyNumber,
                                     const AnsiCodePage &ansi = AnsiCodePage::system());
