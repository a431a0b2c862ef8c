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

// A converter of the named code page, or of the system's own without a name.
template <typename Converter> Converter converter(const char *name)
{
    return name ? Converter(name, KeepMarks) : Converter(QStringConverter::System, KeepMarks);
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

AnsiCodePage AnsiCodePage::system()
{
#ifdef Q_OS_WIN
    return AnsiCodePage();
#else
    return AnsiCodePage("windows-936");
#endif
}

bool AnsiCodePage::isAvailable() const
{
    return converter<QStringDecoder>(m_name).isValid();
}

std::optional<QString> AnsiCodePage::decode(QByteArrayView bytes) const
{
    auto decoder = converter<QStringDecoder>(m_name);
    if (!decoder.isValid())
        return std::nullopt;
    return QString(decoder.decode(bytes));
}

std::optional<QByteArray> AnsiCodePage::encode(QStringView text) const
{
    auto encoder = converter<QStringEncoder>(m_name);
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

bool AnsiCodePage::writesUtf8Mark() const
{
#ifdef Q_OS_WIN
    return !m_name && GetACP() == CP_UTF8;
#else
    return false;
#endif
}

std::optional<DecodedText> decodeText(QByteArrayView bytes, const AnsiCodePage &ansi)
{
    if (bytes.startsWith(Utf8Mark))
        return DecodedText{decodeWith(QStringConverter::Utf8, bytes.sliced(3)), TextEncoding::Utf8};

    const bool le = bytes.startsWith(Utf16LEMark);
    if (le || bytes.startsWith(Utf16BEMark)) {
        QByteArrayView body = bytes.sliced(2);
        body.truncate(body.size() & ~qsizetype(1));
        return DecodedText{decodeWith(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, body),
                           le ? TextEncoding::Utf16LE : TextEncoding::Utf16BE};
    }

    std::optional<QString> text = ansi.decode(bytes);
    if (!text)
        return std::nullopt;
    return DecodedText{std::move(*text), TextEncoding::Ansi};
}

std::optional<QByteArray> encodeText(const QString &text, TextEncoding encoding, const AnsiCodePage &ansi)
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
    const std::optional<QByteArray> body = ansi.encode(text);
    if (!body)
        return std::nullopt;
    return ansi.writesUtf8Mark() ? withMark(Utf8Mark, *body) : *body;
}

// One counting pass and one copying pass by hand: the obvious chain of
// QString::replace calls (CR LF to LF, CR to LF, LF to CR LF) measured 5 to 25
// times slower on a 15 MB story here, and a story is normalised on every choice.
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
