#pragma once

#include "textencoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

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
