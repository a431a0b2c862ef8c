#include "textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

constexpr char Utf8Mark[] = "\xEF\xBB\xBF";
constexpr char Utf16LEMark[] = "\xFF\xFE";
constexpr char Utf16BEMark[] = "\xFE\xFF";

// Each file is decoded in one piece: an incomplete sequence at its end becomes a
// replacement character instead of state waiting for more bytes. A second mark
// right after the first belongs to the text, as U+FEFF.
constexpr auto KeepMarks = QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless;

// Windows has an ANSI code page of its own. Elsewhere the stories' code page
// stands in: code page 936 as Windows defines it, which decodes any byte.
template <typename Converter> Converter ansiConverter()
{
#ifdef Q_OS_WIN
    return Converter(QStringConverter::System, KeepMarks);
#else
    return Converter("windows-936", KeepMarks);
#endif
}

// A system whose ANSI code page is UTF-8 writes UTF-8's mark with it.
bool ansiIsUtf8()
{
#ifdef Q_OS_WIN
    return GetACP() == CP_UTF8;
#else
    return false;
#endif
}

QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, KeepMarks);
    return decoder.decode(bytes);
}

QByteArray withMark(QByteArrayView mark, const QByteArray &body)
{
    QByteArray out;
    out.reserve(mark.size() + body.size());
    out.append(mark);
    out.append(body);
    return out;
}

} // namespace

DecodedText decodeText(QByteArrayView bytes)
{
    if (bytes.startsWith(Utf8Mark))
        return {decodeWith(QStringConverter::Utf8, bytes.sliced(3)), TextEncoding::Utf8};

    const bool le = bytes.startsWith(Utf16LEMark);
    if (le || bytes.startsWith(Utf16BEMark)) {
        QByteArrayView body = bytes.sliced(2);
        body.truncate(body.size() & ~qsizetype(1));
        return {decodeWith(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, body),
                le ? TextEncoding::Utf16LE : TextEncoding::Utf16BE};
    }

    auto decoder = ansiConverter<QStringDecoder>();
    return {decoder.decode(bytes), TextEncoding::Ansi};
}

QByteArray encodeText(const QString &text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return withMark(Utf8Mark, text.toUtf8());
    case TextEncoding::Utf16LE:
        return withMark(Utf16LEMark, QStringEncoder(QStringConverter::Utf16LE, KeepMarks).encode(text));
    case TextEncoding::Utf16BE:
        return withMark(Utf16BEMark, QStringEncoder(QStringConverter::Utf16BE, KeepMarks).encode(text));
    case TextEncoding::Ansi:
        break;
    }
    auto encoder = ansiConverter<QStringEncoder>();
    QByteArray body = encoder.encode(text);
    return ansiIsUtf8() ? withMark(Utf8Mark, body) : body;
}

QString normaliseLineEnds(const QString &text)
{
    const auto *const begin = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = begin + text.size();

    qsizetype added = 0;
    for (const char16_t *p = begin; p != end; ++p) {
        if (*p == u'\r') {
            if (p + 1 != end && p[1] == u'\n')
                ++p;
            else
                ++added;
        } else if (*p == u'\n') {
            ++added;
        }
    }
    if (added == 0)
        return text;

    QString out(text.size() + added, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (const char16_t *p = begin; p != end; ++p) {
        const char16_t c = *p;
        if (c == u'\r' || c == u'\n') {
            *o++ = u'\r';
            *o++ = u'\n';
            if (c == u'\r' && p + 1 != end && p[1] == u'\n')
                ++p;
        } else {
            *o++ = c;
        }
    }
    return out;
}

QString controlText(const QString &decoded)
{
    const qsizetype nul = decoded.indexOf(QChar::Null);
    return normaliseLineEnds(nul < 0 ? decoded : decoded.first(nul));
}
