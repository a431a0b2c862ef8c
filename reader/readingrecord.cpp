#include "readingrecord.h"

#include "logging.h"
#include "textcodec.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

QString recordFileName()
{
    return u"浏览记录.txt"_s;
}

std::optional<qint32> parseRecordInteger(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    qsizetype hexStart = -1;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X'))
        hexStart = i + 1;
    else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        hexStart = i + 2;

    if (hexStart >= 0) {
        if (hexStart == n)
            return std::nullopt;
        quint32 value = 0;
        int significant = 0;
        for (qsizetype k = hexStart; k < n; ++k) {
            const int digit = hexValue(text[k].unicode());
            if (digit < 0)
                return std::nullopt;
            if (value != 0 || digit != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            value = value << 4 | quint32(digit);
        }
        // Two's complement in both steps: FFFFFFFF is -1, and "-" negates modulo 2^32.
        if (negative)
            value = 0u - value;
        return qint32(value);
    }

    if (i == n)
        return std::nullopt;
    const quint64 limit = negative ? 2147483648u : 2147483647u;
    quint64 value = 0;
    for (qsizetype k = i; k < n; ++k) {
        const char16_t c = text[k].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > limit)
            return std::nullopt;
    }
    return negative ? qint32(-qint64(value)) : qint32(value);
}

bool isWrittenRecord(QStringView text)
{
    // A story's number, as QString::number writes it; nothing where a write
    // was cut short before its bytes went in.
    return text.isEmpty() ||
           (text.size() <= 3 && text.front() != u'0' &&
            std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }));
}

ReadingRecord::ReadingRecord(ProgramFolder folder, AnsiCodePage ansi)
    : m_folder(std::move(folder)), m_ansi(ansi),
      m_leftoversRemoved(std::make_shared<std::atomic<bool>>(false))
{
}

std::optional<QString> ReadingRecord::read()
{
    QString error;
    const std::optional<QByteArray> bytes =
        m_folder.readFile(recordFileName(), MaxRecordFileBytes, ProgramFolder::Links::Refuse, &error);
    if (!bytes) {
        qCInfo(lcRecord).noquote() << "no record read from" << m_folder.path() + u':' << error;
        return std::nullopt;
    }
    const std::optional<DecodedText> decoded = decodeText(*bytes, m_ansi);
    if (!decoded) {
        qCInfo(lcRecord)
            << "the record has no byte-order mark and the system's ANSI code page is not available";
        return std::nullopt;
    }
    m_encoding = decoded->encoding;
    return controlText(decoded->text);
}

std::optional<int> ReadingRecord::positionFor(QStringView text, int rowCount)
{
    const std::optional<qint32> n = parseRecordInteger(text);
    if (!n || *n < 0 || *n >= rowCount)
        return std::nullopt;
    return *n;
}

bool ReadingRecord::write(const QString &text)
{
    const std::optional<QByteArray> bytes = encodeText(text, m_encoding, m_ansi);
    if (!bytes) {
        qCInfo(lcRecord).noquote() << "record" << text << "not written: its encoding can't hold it";
        return false;
    }
    QString error;
    if (!m_folder.replaceFile(recordFileName(), *bytes, &error)) {
        qCInfo(lcRecord).noquote() << "record" << text << "not written in" << m_folder.path() + u':' << error;
        return false;
    }
    if (!error.isEmpty())
        qCInfo(lcRecord).noquote() << "record" << text << error;
    // A folder where the record was just written can have what kills left
    // there removed too; once a run is enough. Only the program's own copies
    // go: a copy's name, and a record as the program writes one (or nothing,
    // where a write was killed before its bytes went in).
    if (!m_leftoversRemoved->exchange(true)) {
        const AnsiCodePage ansi = m_ansi;
        const auto isRecordCopy = [ansi](const QByteArray &content) {
            const std::optional<DecodedText> decoded = decodeText(content, ansi);
            return decoded && isWrittenRecord(decoded->text);
        };
        if (const int removed = m_folder.removeLeftoverCopies(recordFileName(), isRecordCopy))
            qCInfo(lcRecord) << "removed" << removed
                             << "copies of the record left by writes that were cut short";
    }
    return true;
}
