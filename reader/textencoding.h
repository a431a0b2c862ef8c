#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The encodings and the code page the story files and the record are read and
// written in. Kept apart from the codec (textcodec.h) so that what only holds
// an encoding or a code page, such as the record, does not depend on how text
// is decoded; the code page is implemented with the codec, in textcodec.cpp.

// How a story file or the reading record is encoded: told by its byte-order
// mark, else the system's ANSI code page.
enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// The system's legacy multi-byte code page, for text without a mark. On
// Windows it is the system's own; elsewhere code page 936 as Windows defines
// it stands in, since the stories are Chinese. Qt has that table only when it
// is built with ICU; without it the code page is not available and text that
// needs it can't be read or written (tests name another code page to see that).
class AnsiCodePage
{
public:
    static AnsiCodePage system();
    explicit AnsiCodePage(const char *name) : m_name(name) {}

    bool isAvailable() const;
    std::optional<QString> decode(QByteArrayView bytes) const;
    // Nothing when the code page is missing or can't represent the text.
    std::optional<QByteArray> encode(QStringView text) const;
    // Whether the system writes UTF-8's mark with its code page (a Windows
    // whose ANSI code page is UTF-8).
    bool writesUtf8Mark() const;

private:
    AnsiCodePage() = default;
    const char *m_name = nullptr; // none: the system's own code page
};
