#pragma once

#include "textcodec.h"
#include "texttarget.h"

#include <QString>

#include <optional>

// The record file's name beside the executable ("browsing record").
QString recordPath(const QString &programFolder);

// The integer conversion the record is read with: spaces (only spaces) before an
// optional sign, then decimal digits within 32 bits, or a "$", "x", "X", "0x" or
// "0X" prefix and up to 8 significant hexadecimal digits taken as a 32-bit two's
// complement value; nothing may follow the digits.
std::optional<qint32> parseRecordInteger(QStringView text);

// The number of the last story shown, kept in one small text file beside the
// executable. It is staged through a hidden text field of the window, which also
// carries the encoding found at start-up over to later writes.
class ReadingRecord
{
public:
    explicit ReadingRecord(const QString &programFolder, TextTarget *stagingField = nullptr);

    QString path() const { return m_path; }
    TextEncoding encoding() const { return m_encoding; }

    // The list position to highlight at start-up: the record's number as a position,
    // which is the row after the story last shown. Nothing when the file is missing,
    // unreadable, not an integer, or outside 0 to rowCount - 1.
    std::optional<int> restorePosition(int rowCount);

    // Replaces the record with the story number. The file is replaced whole or not
    // at all: when anything fails the previous record stays and false is returned.
    bool write(int storyNumber);

private:
    void stage(const QString &text);

    QString m_path;
    TextTarget *m_field;
    TextEncoding m_encoding = TextEncoding::Ansi;
};
