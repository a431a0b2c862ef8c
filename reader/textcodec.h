#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How a story file or the reading record is encoded: told by its byte-order
// mark, else the system's ANSI code page.
enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

struct DecodedText
{
    QString text;
    TextEncoding encoding = TextEncoding::Ansi;
};

// Tests the marks EF BB BF, FF FE, FE FF in that order and decodes what follows
// the mark; without a mark every byte goes through the ANSI code page. Never fails:
// invalid UTF-8 becomes U+FFFD and an odd last byte after a UTF-16 mark is dropped.
DecodedText decodeText(QByteArrayView bytes);

// The bytes written for text in an encoding, its mark first where it has one.
QByteArray encodeText(const QString &text, TextEncoding encoding);

// Every line end as CR LF: a CR LF pair stays, every other CR and LF becomes a
// pair of its own (so LF CR gives two line ends).
QString normaliseLineEnds(const QString &text);

// What a text control takes of a decoded text: line ends normalised, and nothing
// from the first NUL on.
QString controlText(const QString &decoded);
