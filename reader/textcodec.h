#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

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

struct DecodedText
{
    QString text;
    TextEncoding encoding = TextEncoding::Ansi;
};

// Tests the marks EF BB BF, FF FE, FE FF in that order and decodes what follows
// the mark; without a mark every byte goes through the ANSI code page, which
// decodes any byte. Invalid UTF-8 becomes U+FFFD and an odd last byte after a
// UTF-16 mark is dropped. Fails only when text without a mark meets a missing
// ANSI code page.
std::optional<DecodedText> decodeText(QByteArrayView bytes,
                                      const AnsiCodePage &ansi = AnsiCodePage::system());

// The bytes written for text in an encoding, its mark first where it has one;
// nothing when the ANSI code page is missing or can't represent the text.
std::optional<QByteArray> encodeText(const QString &text, TextEncoding encoding,
                                     const AnsiCodePage &ansi = AnsiCodePage::system());

// Every line end as CR LF: a CR LF pair stays, every other CR and LF becomes a
// pair of its own (so LF CR gives two line ends).
QString normaliseLineEnds(const QString &text);

// What a text control takes of a decoded text: line ends normalised, and nothing
// from the first NUL on.
QString controlText(const QString &decoded);
