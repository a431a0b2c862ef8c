#include "pinyin.h"

#include "table.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace pinyin {
namespace {

quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

// Tones by their marked vowels; a syllable without one is in the neutral tone.
int toneOf(const QString &syllable)
{
    static const QString marks[4] = {QStringLiteral("āēīōūǖ"), QStringLiteral("áéíóúǘḿń"),
                                     QStringLiteral("ǎěǐǒǔǚň"), QStringLiteral("àèìòùǜǹ")};
    for (QChar c : syllable)
        for (int tone = 0; tone < 4; ++tone)
            if (marks[tone].contains(c))
                return tone + 1;
    return 0;
}

struct Table
{
    quint32 syllableCount = 0, charCount = 0, groupCount = 0, bandCount = 0, poolUnits = 0;
    const char *syllableOffsets = nullptr, *syllableText = nullptr, *charCodes = nullptr,
               *charReadings = nullptr, *charCosts = nullptr, *groupChars = nullptr,
               *groupBandStart = nullptr, *bands = nullptr, *pool = nullptr;
    QList<QString> syllables; // by id; id 0 is "no reading"
    QList<quint8> tones;
    quint16 yi0 = 0, yi1 = 0, yi2 = 0, yi4 = 0, bu0 = 0, bu2 = 0, bu4 = 0, de = 0, dei = 0, zi0 = 0;

    quint16 id(const QString &syllable) const { return quint16(qMax(0, int(syllables.indexOf(syllable)))); }
};

Table makeTable()
{
    const char *base = detail::tableData;
    if (detail::tableSize < 60 || std::memcmp(base, "PYT1", 4) != 0)
        qFatal("The pinyin table built into the program is damaged");
    Table t;
    quint32 header[14];
    for (int i = 0; i < 14; ++i) {
        header[i] = u32(base + 4 + 4 * i);
        if (i >= 5 && header[i] > detail::tableSize)
            qFatal("The pinyin table built into the program is damaged");
    }
    t.syllableCount = header[0];
    t.charCount = header[1];
    t.groupCount = header[2];
    t.bandCount = header[3];
    t.poolUnits = header[4];
    t.syllableOffsets = base + header[5];
    t.syllableText = base + header[6];
    t.charCodes = base + header[7];
    t.charReadings = base + header[8];
    t.charCosts = base + header[9];
    t.groupChars = base + header[10];
    t.groupBandStart = base + header[11];
    t.bands = base + header[12];
    t.pool = base + header[13];

    t.syllables.reserve(t.syllableCount + 1);
    t.tones.reserve(t.syllableCount + 1);
    t.syllables.append(QString());
    t.tones.append(0);
    for (quint32 i = 0; i < t.syllableCount; ++i) {
        const quint32 begin = u32(t.syllableOffsets + 4 * i), end = u32(t.syllableOffsets + 4 * (i + 1));
        t.syllables.append(QString::fromUtf8(t.syllableText + begin, end - begin));
        t.tones.append(quint8(toneOf(t.syllables.last())));
    }
    t.yi1 = t.id(QStringLiteral("yī"));
    t.yi2 = t.id(QStringLiteral("yí"));
    t.yi4 = t.id(QStringLiteral("yì"));
    t.bu2 = t.id(QStringLiteral("bú"));
    t.bu4 = t.id(QStringLiteral("bù"));
    t.de = t.id(QStringLiteral("de"));
    t.dei = t.id(QStringLiteral("děi"));
    t.yi0 = t.id(QStringLiteral("yi"));
    t.bu0 = t.id(QStringLiteral("bu"));
    t.zi0 = t.id(QStringLiteral("zi"));
    if (!t.yi0 || !t.yi1 || !t.yi2 || !t.yi4 || !t.bu0 || !t.bu2 || !t.bu4 || !t.de || !t.dei || !t.zi0)
        qFatal("The pinyin table built into the program lacks the readings of 一, 不, 子, 地 or 得");
    return t;
}

const Table &table()
{
    static const Table t = makeTable();
    return t;
}

// The index of a code point among the table's characters, or -1 when it is
// not a Han character.
qint64 charIndex(const Table &t, char32_t cp)
{
    quint32 lo = 0, hi = t.charCount;
    while (lo < hi) {
        const quint32 mid = (lo + hi) / 2;
        const quint32 code = u32(t.charCodes + 4 * mid);
        if (code == cp)
            return mid;
        if (code < cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

// The default reading of a code point, or 0 when it is not a Han character.
quint16 charReading(const Table &t, char32_t cp)
{
    const qint64 i = charIndex(t, cp);
    return i < 0 ? 0 : u16(t.charReadings + 2 * i);
}

struct Word
{
    qsizetype length = 0;
    const char *ids = nullptr; // the syllable of each character, or null for their own readings
    quint32 cost = 0;
};

// The bands of the words starting with `first`, as [begin, end) band indexes.
std::pair<quint32, quint32> groupOf(const Table &t, char16_t first)
{
    quint32 lo = 0, hi = t.groupCount;
    while (lo < hi) {
        const quint32 mid = (lo + hi) / 2;
        if (u16(t.groupChars + 2 * mid) < first)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == t.groupCount || u16(t.groupChars + 2 * lo) != first)
        return {0, 0};
    return {u32(t.groupBandStart + 4 * lo), u32(t.groupBandStart + 4 * (lo + 1))};
}

// Looks for text[at, at + length) among the entries of one band.
Word findInBand(const Table &t, quint32 b, QStringView text, qsizetype at, qsizetype length)
{
    const char *band = t.bands + 12 * b;
    const bool withReadings = band[9] != 0;
    const qsizetype stride = (length - 1) + (withReadings ? length : 0) + 1;
    const char *entries = t.pool + 2 * qsizetype(u32(band));
    quint32 lo = 0, hi = u32(band + 4);
    while (lo < hi) {
        const quint32 mid = (lo + hi) / 2;
        const char *entry = entries + 2 * stride * mid;
        int order = 0;
        for (qsizetype k = 0; k < length - 1 && order == 0; ++k) {
            const char16_t want = text[at + 1 + k].unicode(), have = u16(entry + 2 * k);
            order = have < want ? -1 : have > want ? 1 : 0;
        }
        if (order == 0)
            return {length, withReadings ? entry + 2 * (length - 1) : nullptr, u16(entry + 2 * (stride - 1))};
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return {};
}

// The longest word of the table starting at text[at] and ending by `end`, or,
// with `exact`, the word text[at, end) itself; the text there holds Han
// characters of the Basic Multilingual Plane alone.
Word findWord(const Table &t, QStringView text, qsizetype at, qsizetype end, bool exact)
{
    const auto [begin, stop] = groupOf(t, text[at].unicode());
    // A group's bands run from its longest words down.
    for (quint32 b = begin; b < stop; ++b) {
        const qsizetype length = t.bands[12 * b + 8];
        if (length > end - at || (exact && length != end - at))
            continue;
        if (exact && length < end - at)
            break;
        const Word word = findInBand(t, b, text, at, length);
        if (word.length)
            return word;
    }
    return {};
}

// The longest word is looked for from both ends of a run of Han characters,
// and the cut with fewer words is taken; between cuts of as many words, the
// likelier one by the word list's frequencies. So 我得当面 is 我|得|当面, not
// 我|得当|面, and 每天都要 is 每天|都|要, not 每|天都|要.
QList<Word> cutRun(const Table &t, QStringView text, qsizetype begin, qsizetype end)
{
    constexpr qsizetype longest = 16; // the longest words the table holds
    const auto single = [&](qsizetype at) {
        return Word{1, nullptr, u16(t.charCosts + 2 * charIndex(t, text[at].unicode()))};
    };
    QList<Word> forward;
    for (qsizetype i = begin; i < end;) {
        Word w = end - i > 1 ? findWord(t, text, i, qMin(end, i + longest), false) : Word{};
        if (w.length < 2)
            w = single(i);
        forward.append(w);
        i += w.length;
    }
    QList<Word> backward;
    for (qsizetype j = end; j > begin;) {
        Word w;
        for (qsizetype length = qMin(longest, j - begin); length > 1 && !w.length; --length)
            w = findWord(t, text, j - length, j, true);
        if (!w.length)
            w = single(j - 1);
        backward.append(w);
        j -= w.length;
    }
    std::reverse(backward.begin(), backward.end());
    if (forward.size() != backward.size())
        return forward.size() < backward.size() ? forward : backward;
    const auto cost = [](const QList<Word> &words) {
        quint64 sum = 0;
        for (const Word &w : words)
            sum += w.cost;
        return sum;
    };
    return cost(forward) < cost(backward) ? forward : backward;
}

struct Char
{
    qsizetype position;
    qsizetype length;
    quint16 id;
    bool alone;     // a word of its own
    bool wordStart; // the first character of its word
};

char32_t codePointAt(QStringView text, qsizetype i, qsizetype *length)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *length = 1;
    return c.unicode();
}

bool isDigit(QChar c)
{
    return QStringView(u"零〇一二三四五六七八九").contains(c);
}

// A sound word in quotation marks before 地 makes it the particle: “啪”地一磕.
bool afterSound(QStringView text, qsizetype at)
{
    return at > 0 && QStringView(u"”」’").contains(text[at - 1]);
}

// 一 and 不 standing alone take their tone from the syllable after them, as
// children's books print them, both in the neutral tone between a word and its
// repeat (看一看, 亮不亮) as dictionaries give them: 不 is bú before a fourth
// tone; 一 is yí
// before a fourth tone and yì before the others, and keeps yī at the end of a
// phrase, in a string of digits (一九四九) and as the last digit of a number
// (二百零一篇, 三十一个), where it begins a word of its own.
//
// The particles 地 and 得 after another character are read de (慢慢地走,
// “啪”地一磕, 跑得快), except 得 after a pronoun, which is must (我得走了,
// děi), and 地 after 在, 的, 满 and 一, which is the ground (落在地, 一地); as
// words of their own elsewhere, and in words such as 土地 and 得到, they keep
// their own readings. 子 alone after a character is the noun suffix zi
// (血印子), the words where it is zǐ (孔子, 瓜子) being in the table.
void applyContext(const Table &t, QStringView text, QList<Char> &chars)
{
    for (qsizetype k = 0; k < chars.size(); ++k) {
        Char &c = chars[k];
        if (c.length != 1)
            continue;
        const QChar ch = text[c.position];
        const bool afterHan = k > 0 && chars[k - 1].position + chars[k - 1].length == c.position;
        if (ch == u'一' && c.wordStart && afterHan &&
            QStringView(u"零〇二三四五六七八九十百千").contains(text[c.position - 1])) {
            c.id = t.yi1;
            continue;
        }
        if (!c.alone)
            continue;
        const Char *next =
            k + 1 < chars.size() && chars[k + 1].position == c.position + 1 ? &chars[k + 1] : nullptr;
        const int nextTone = next ? t.tones[next->id] : -1;
        const bool betweenRepeats = afterHan && next && text[c.position - 1] == text[next->position];
        if (ch == u'一') {
            if (betweenRepeats)
                c.id = t.yi0;
            else if (!next || isDigit(text[next->position]))
                c.id = t.yi1;
            else
                c.id = nextTone == 4 || nextTone == 0 ? t.yi2 : t.yi4;
        } else if (ch == u'不') {
            if (betweenRepeats)
                c.id = t.bu0;
            else
                c.id = nextTone == 4 ? t.bu2 : t.bu4;
        } else if (ch == u'子' && afterHan) {
            c.id = t.zi0;
        } else if (ch == u'地' && afterHan && QStringView(u"在的满一").contains(text[c.position - 1])) {
            // The ground: its own reading.
        } else if ((ch == u'地' || ch == u'得') && (afterHan || afterSound(text, c.position))) {
            const bool afterPronoun = QStringView(u"我你他她它们咱谁").contains(text[c.position - 1]);
            c.id = ch == u'得' && afterPronoun ? t.dei : t.de;
        }
    }
}

struct Piece
{
    qsizetype position;
    qsizetype length;
    bool han;
};

// Cuts text[from, ...) into pieces, handing each to `take` until it returns
// false. Runs of Han characters longer than this are cut in parts.
constexpr qsizetype longestRun = 512;

template <typename Take>
void cut(const Table &t, QStringView text, qsizetype from, QList<Char> *chars, Take take)
{
    qsizetype i = from;
    while (i < text.size()) {
        qsizetype length = 1;
        const char32_t cp = codePointAt(text, i, &length);
        const quint16 id = charReading(t, cp);
        if (!id) {
            if (!take(Piece{i, length, false}))
                return;
            i += length;
            continue;
        }
        if (length == 2) {
            if (chars)
                chars->append(Char{i, length, id, true, true});
            if (!take(Piece{i, length, true}))
                return;
            i += length;
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && end - i < longestRun && !text[end].isSurrogate() &&
               charReading(t, text[end].unicode()))
            ++end;
        for (const Word &word : cutRun(t, text, i, end)) {
            for (qsizetype k = 0; k < word.length && chars; ++k) {
                const quint16 wid = word.ids ? u16(word.ids + 2 * k) : charReading(t, text[i + k].unicode());
                chars->append(Char{i + k, 1, wid, word.length == 1, k == 0});
            }
            if (!take(Piece{i, word.length, true}))
                return;
            i += word.length;
        }
    }
}

// How far back reading starts for a slice: past the Han characters just
// before it, whose words may reach into the slice.
constexpr qsizetype lookBehind = 256;

} // namespace

QList<Reading> readings(QStringView text, qsizetype from, qsizetype to)
{
    const Table &t = table();
    if (to < 0 || to > text.size())
        to = text.size();
    from = qBound(qsizetype(0), from, to);
    qsizetype start = from;
    while (start > 0 && from - start < lookBehind) {
        qsizetype length = 1;
        qsizetype back = start - 1;
        if (text[back].isLowSurrogate() && back > 0 && text[back - 1].isHighSurrogate())
            --back;
        if (!charReading(t, codePointAt(text, back, &length)))
            break;
        start = back;
    }

    QList<Char> chars;
    chars.reserve(to - start + 2);
    // One Han piece past the slice decides the tone of a 一 or 不 at its end.
    cut(t, text, start, &chars, [&](const Piece &piece) {
        return piece.position + piece.length <= to || (piece.han && piece.position < to);
    });
    applyContext(t, text, chars);

    QList<Reading> result;
    result.reserve(chars.size());
    for (const Char &c : std::as_const(chars))
        if (c.position >= from && c.position < to)
            result.append(Reading{c.position, c.length, t.syllables[c.id]});
    return result;
}

QList<QStringView> segments(QStringView text)
{
    const Table &t = table();
    QList<QStringView> pieces;
    qsizetype otherStart = -1;
    cut(t, text, 0, nullptr, [&](const Piece &piece) {
        if (piece.han) {
            if (otherStart >= 0)
                pieces.append(text.sliced(otherStart, piece.position - otherStart));
            otherStart = -1;
            pieces.append(text.sliced(piece.position, piece.length));
        } else if (otherStart < 0) {
            otherStart = piece.position;
        }
        return true;
    });
    if (otherStart >= 0)
        pieces.append(text.sliced(otherStart));
    return pieces;
}

QString bracketed(QStringView text)
{
    const QList<Reading> all = readings(text);
    QString out;
    out.reserve(text.size() * 5);
    qsizetype done = 0;
    for (const Reading &r : all) {
        out += text.sliced(done, r.position + r.length - done);
        out += u'[';
        out += r.syllable;
        out += u']';
        done = r.position + r.length;
    }
    out += text.sliced(done);
    return out;
}

TableFigures loadTable()
{
    const Table &t = table();
    return {detail::tableSize, qsizetype(t.charCount), qsizetype(t.syllableCount)};
}

} // namespace pinyin
