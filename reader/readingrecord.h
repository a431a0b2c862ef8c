#pragma once

#include "programfolder.h"
#include "textencoding.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

// The record holds one short number. A file much larger than that is not a
// record: it is left alone, without being read.
inline constexpr qint64 MaxRecordFileBytes = 4096;

// The record file's name in the program folder ("browsing record").
QString recordFileName();

// The integer conversion the record is read with: spaces (only spaces) before an
// optional sign, then decimal digits within 32 bits, or a "$", "x", "X", "0x" or
// "0X" prefix and up to 8 significant hexadecimal digits taken as a 32-bit two's
// complement value; nothing may follow the digits.
std::optional<qint32> parseRecordInteger(QStringView text);

// Whether a text is one the program writes as a record: a story's number, or
// nothing at all.
bool isWrittenRecord(QStringView text);

// The number of the last story shown, kept in one small text file in the
// program folder. It is read once at start-up and written after every story
// shown, in the encoding the start-up read found.
class ReadingRecord
{
public:
    explicit ReadingRecord(ProgramFolder folder, AnsiCodePage ansi = AnsiCodePage::system());

    // The encoding later writes use: the one the start-up read found, else the
    // ANSI code page.
    TextEncoding encoding() const { return m_encoding; }

    // The record's text as found at start-up, decoded like a story, with CR LF
    // line ends and up to its first NUL; its encoding is kept for later writes.
    // Nothing when there is no record to read: missing, not a regular file, a
    // link, or larger than a record can be.
    std::optional<QString> read();

    // The list position to highlight for a record's text: its number as a
    // position, which is the row after the story last shown. Nothing when the
    // text is not an integer or is outside 0 to rowCount - 1.
    static std::optional<int> positionFor(QStringView text, int rowCount);

    // Replaces the record with the text. The file is replaced whole or not at
    // all: when anything fails, including a text the encoding can't hold, the
    // previous record stays and false is returned. A record this user may not
    // write is kept. In a folder that takes no new files the record is written
    // in place, and there a failure or a kill part way leaves no record a
    // start can read, never another number. The first write that succeeds,
    // by this record or a copy of it, also removes the copies of the record
    // that writes killed before their end left.
    bool write(const QString &text);

private:
    ProgramFolder m_folder;
    AnsiCodePage m_ansi;
    TextEncoding m_encoding = TextEncoding::Ansi;
    // Shared by the copies of the record, such as the one the loader's thread
    // writes with: the clean-up is done once a run.
    std::shared_ptr<std::atomic<bool>> m_leftoversRemoved;
};
