#include "pinyin.h"

#include "table.h"

#include <QHash>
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

// One thing a word beside a rule's target may be (rules.txt describes them).
struct Pattern
{
    enum Kind { AnyWord, OneCharacter, Boundary, Repeat, Tag, Text, Punctuation } kind = AnyWord;
    quint64 tags = 0; // Tag: the tag ids it takes, as bits
    // Text: the characters each position may be; Punctuation: one element. They
    // are views of the rules' text, which the table keeps.
    QList<QStringView> elements;
    bool openStart = false; // Text: *X, a word ending so
    bool openEnd = false;   // Text: X*, a word starting so
};

struct Condition
{
    QList<Pattern> alternatives;
    bool optional = false;
    bool negated = false;
};

struct Rule
{
    QString target;
    QList<Condition> before; // the nearest word first
    QList<Condition> after;  // the nearest word first
    QList<quint16> reading;  // a syllable id for each character, 0 to keep its own
};

struct Table
{
    quint32 syllableCount = 0, charCount = 0, groupCount = 0, bandCount = 0, poolUnits = 0, tagCount = 0,
            rulesBytes = 0;
    const char *syllableOffsets = nullptr, *syllableText = nullptr, *charCodes = nullptr,
               *charReadings = nullptr, *charCosts = nullptr, *charTags = nullptr, *groupChars = nullptr,
               *groupBandStart = nullptr, *bands = nullptr, *pool = nullptr, *tagOffsets = nullptr,
               *tagText = nullptr, *rulesText = nullptr;
    QList<QString> syllables; // by id; id 0 is "no reading"
    QList<quint8> tones;
    quint16 yi0 = 0, yi1 = 0, yi2 = 0, yi4 = 0, bu0 = 0, bu2 = 0, bu4 = 0;
    quint8 numeralTag = 0, measureTag = 0;
    QString rulesSource; // the rules' text, which their patterns view
    QList<Rule> rules;
    QHash<char16_t, QList<qsizetype>> rulesByFirst; // rule indexes by the first character of their target

    // The id of a syllable: the generator sorts them by their code points.
    quint16 id(QStringView syllable) const
    {
        const auto it = std::lower_bound(syllables.begin() + 1, syllables.end(), syllable,
                                         [](const QString &a, QStringView b) { return QStringView(a) < b; });
        return it != syllables.end() && *it == syllable ? quint16(it - syllables.begin()) : 0;
    }
};

[[noreturn]] void damaged()
{
    qFatal("The pinyin table built into the program is damaged");
}

// The characters a text pattern's position may be: one character, or those
// between brackets.
QList<QStringView> textElements(QStringView text)
{
    QList<QStringView> elements;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'[') {
            const qsizetype close = text.indexOf(u']', i);
            if (close < 0)
                damaged();
            elements.append(text.sliced(i + 1, close - i - 1));
            i = close;
        } else {
            elements.append(text.sliced(i, 1));
        }
    }
    return elements;
}

QList<Condition> parseSide(QStringView side, const QList<QString> &tagNames)
{
    QList<Condition> conditions;
    if (side == u"-")
        return conditions;
    for (QStringView word : side.split(u' ', Qt::SkipEmptyParts)) {
        Condition c;
        if (word.startsWith(u'!')) {
            c.negated = true;
            word = word.sliced(1);
        }
        if (word.size() > 1 && word.endsWith(u'?')) {
            c.optional = true;
            word.chop(1);
        }
        for (QStringView alternative : word.split(u'|')) {
            Pattern p;
            if (alternative == u"*") {
                p.kind = Pattern::AnyWord;
            } else if (alternative == u".") {
                p.kind = Pattern::OneCharacter;
            } else if (alternative == u"_") {
                p.kind = Pattern::Boundary;
            } else if (alternative == u"=") {
                p.kind = Pattern::Repeat;
            } else if (alternative.startsWith(u'/')) {
                p.kind = Pattern::Tag;
                for (qsizetype i = 0; i < tagNames.size(); ++i)
                    if (!tagNames[i].isEmpty() && tagNames[i].startsWith(alternative.sliced(1)))
                        p.tags |= quint64(1) << i;
            } else {
                p.openStart = alternative.size() > 1 && alternative.startsWith(u'*');
                p.openEnd = alternative.size() > 1 && alternative.endsWith(u'*');
                const QStringView core = alternative.sliced(p.openStart ? 1 : 0).chopped(p.openEnd ? 1 : 0);
                p.elements = textElements(core);
                if (p.elements.isEmpty())
                    damaged();
                p.kind = Pattern::Text;
            }
            c.alternatives.append(p);
        }
        conditions.append(c);
    }
    return conditions;
}

quint16 charReading(const Table &t, char32_t cp);

void parseRules(Table &t)
{
    QList<QString> tagNames;
    for (quint32 i = 0; i < t.tagCount; ++i) {
        const quint32 begin = u32(t.tagOffsets + 4 * i), end = u32(t.tagOffsets + 4 * (i + 1));
        tagNames.append(QString::fromLatin1(t.tagText + begin, end - begin));
        if (tagNames.last() == u"m")
            t.numeralTag = quint8(i);
        else if (tagNames.last() == u"q")
            t.measureTag = quint8(i);
    }
    if (tagNames.size() > 64)
        damaged();
    t.rulesSource = QString::fromUtf8(t.rulesText, t.rulesBytes);
    for (QStringView line : QStringView(t.rulesSource).split(u'\n', Qt::SkipEmptyParts)) {
        const QList<QStringView> fields = line.split(u'\t');
        if (fields.size() != 4)
            damaged();
        Rule rule;
        rule.target = fields[0].toString();
        rule.before = parseSide(fields[1], tagNames);
        std::reverse(rule.before.begin(), rule.before.end());
        rule.after = parseSide(fields[2], tagNames);
        for (QStringView syllable : fields[3].split(u' '))
            rule.reading.append(syllable == u"-" ? 0 : t.id(syllable));
        if (rule.target.isEmpty() || rule.reading.size() != rule.target.size())
            damaged();
        // Characters without a reading (punctuation) match where the run of
        // Chinese characters ends.
        for (QList<Condition> *side : {&rule.before, &rule.after})
            for (Condition &c : *side)
                for (Pattern &p : c.alternatives)
                    if (p.kind == Pattern::Text && p.elements.size() == 1 && !p.openStart && !p.openEnd &&
                        !charReading(t, p.elements.first().at(0).unicode()))
                        p.kind = Pattern::Punctuation;
        t.rulesByFirst[rule.target[0].unicode()].append(t.rules.size());
        t.rules.append(rule);
    }
}

Table makeTable()
{
    const char *base = detail::tableData;
    constexpr int fields = 20;
    if (detail::tableSize < 4 + 4 * fields || std::memcmp(base, "PYT2", 4) != 0)
        damaged();
    Table t;
    quint32 header[fields];
    for (int i = 0; i < fields; ++i) {
        header[i] = u32(base + 4 + 4 * i);
        if (i >= 7 && header[i] > detail::tableSize)
            damaged();
    }
    t.syllableCount = header[0];
    t.charCount = header[1];
    t.groupCount = header[2];
    t.bandCount = header[3];
    t.poolUnits = header[4];
    t.tagCount = header[5];
    t.rulesBytes = header[6];
    t.syllableOffsets = base + header[7];
    t.syllableText = base + header[8];
    t.charCodes = base + header[9];
    t.charReadings = base + header[10];
    t.charCosts = base + header[11];
    t.charTags = base + header[12];
    t.groupChars = base + header[13];
    t.groupBandStart = base + header[14];
    t.bands = base + header[15];
    t.pool = base + header[16];
    t.tagOffsets = base + header[17];
    t.tagText = base + header[18];
    t.rulesText = base + header[19];
    if (header[19] + t.rulesBytes > detail::tableSize)
        damaged();

    t.syllables.reserve(t.syllableCount + 1);
    t.tones.reserve(t.syllableCount + 1);
    t.syllables.append(QString());
    t.tones.append(0);
    for (quint32 i = 0; i < t.syllableCount; ++i) {
        const quint32 begin = u32(t.syllableOffsets + 4 * i), end = u32(t.syllableOffsets + 4 * (i + 1));
        t.syllables.append(QString::fromUtf8(t.syllableText + begin, end - begin));
        t.tones.append(quint8(toneOf(t.syllables.last())));
    }
    t.yi0 = t.id(QStringLiteral("yi"));
    t.yi1 = t.id(QStringLiteral("yī"));
    t.yi2 = t.id(QStringLiteral("yí"));
    t.yi4 = t.id(QStringLiteral("yì"));
    t.bu0 = t.id(QStringLiteral("bu"));
    t.bu2 = t.id(QStringLiteral("bú"));
    t.bu4 = t.id(QStringLiteral("bù"));
    if (!t.yi0 || !t.yi1 || !t.yi2 || !t.yi4 || !t.bu0 || !t.bu2 || !t.bu4)
        qFatal("The pinyin table built into the program lacks the readings of 一 or 不");
    parseRules(t);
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

quint8 charTag(const Table &t, char32_t cp)
{
    const qint64 i = charIndex(t, cp);
    return i < 0 ? 0 : quint8(u16(t.charTags + 2 * i));
}

// Words the rules take as more than one: a numeral and its measure word
// (一层 as 一|层), and a word with 不 (不见 as 不|见, 看不见 as 看|不|见), whose
// 不 a rule may find between a verb and what it cannot do.
constexpr quint16 numeralAndMeasure = 0x100;
constexpr quint16 splitAtNot = 0x200;

struct Word
{
    qsizetype length = 0;
    const char *ids = nullptr; // the syllable of each character, or null for their own readings
    quint32 cost = 0;
    quint16 info = 0; // the tag, and numeralAndMeasure or splitAtNot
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
    const qsizetype stride = (length - 1) + (withReadings ? length : 0) + 2;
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
            return {length, withReadings ? entry + 2 * (length - 1) : nullptr, u16(entry + 2 * (stride - 2)),
                    u16(entry + 2 * (stride - 1))};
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
        const qint64 i = charIndex(t, text[at].unicode());
        return Word{1, nullptr, u16(t.charCosts + 2 * i), u16(t.charTags + 2 * i)};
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
};

// A word as the rules see it: a numeral and its measure word are two.
struct Token
{
    qsizetype position;
    qsizetype length; // in UTF-16 code units
    qsizetype firstChar;
    quint8 tag;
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

// Matching one side of a rule, from the target outwards.
class SideMatcher
{
public:
    SideMatcher(QStringView text, const QList<Token> &tokens, qsizetype target, int direction)
        : text(text), tokens(tokens), target(target), direction(direction)
    {
    }

    bool matches(const QList<Condition> &conditions) const
    {
        return match(conditions, 0, target + direction);
    }

private:
    QStringView text;
    const QList<Token> &tokens;
    qsizetype target;
    int direction;

    QStringView wordAt(qsizetype k) const { return text.sliced(tokens[k].position, tokens[k].length); }

    // Whether tokens[k] lies right beside the one before it on this side.
    bool adjacent(qsizetype k) const
    {
        if (k < 0 || k >= tokens.size())
            return false;
        const Token &near = tokens[k - direction];
        return direction > 0 ? near.position + near.length == tokens[k].position
                             : tokens[k].position + tokens[k].length == near.position;
    }

    // The character beside the run's end on this side, past tokens[k - direction].
    QChar beyond(qsizetype k) const
    {
        const Token &near = tokens[k - direction];
        const qsizetype at = direction > 0 ? near.position + near.length : near.position - 1;
        return at >= 0 && at < text.size() ? text[at] : QChar();
    }

    static bool textMatches(const Pattern &p, QStringView word)
    {
        const qsizetype n = p.elements.size();
        if (word.size() < n || (!p.openStart && !p.openEnd && word.size() != n))
            return false;
        const qsizetype offset = p.openStart ? word.size() - n : 0;
        for (qsizetype i = 0; i < n; ++i)
            if (!p.elements[i].contains(word[offset + i]))
                return false;
        return true;
    }

    bool wordMatches(const Pattern &p, qsizetype k) const
    {
        switch (p.kind) {
        case Pattern::AnyWord:
            return true;
        case Pattern::OneCharacter:
            return tokens[k].length == 1;
        case Pattern::Tag:
            return (p.tags >> tokens[k].tag) & 1;
        case Pattern::Text:
            return textMatches(p, wordAt(k));
        case Pattern::Repeat: {
            const qsizetype other = target - direction;
            const Token &o = tokens[target];
            if (other < 0 || other >= tokens.size())
                return false;
            const bool otherAdjacent = direction > 0
                                           ? tokens[other].position + tokens[other].length == o.position
                                           : o.position + o.length == tokens[other].position;
            // The character beside the target on either side: 看|一|看, 记|不|记得.
            const QStringView near = wordAt(other), far = wordAt(k);
            return otherAdjacent && (direction > 0 ? near.back() == far.front() : near.front() == far.back());
        }
        default:
            return false;
        }
    }

    bool endMatches(const Pattern &p, qsizetype k) const
    {
        if (p.kind == Pattern::Boundary)
            return true;
        return p.kind == Pattern::Punctuation && p.elements.first().contains(beyond(k));
    }

    bool match(const QList<Condition> &conditions, qsizetype index, qsizetype k) const
    {
        if (index == conditions.size())
            return true;
        const Condition &c = conditions[index];
        const bool word = adjacent(k);
        if (c.negated) {
            if (!word)
                return match(conditions, index + 1, k);
            for (const Pattern &p : c.alternatives)
                if (wordMatches(p, k))
                    return false;
            return match(conditions, index + 1, k + direction);
        }
        for (const Pattern &p : c.alternatives) {
            if (word ? wordMatches(p, k) && match(conditions, index + 1, k + direction)
                     : endMatches(p, k) && match(conditions, index + 1, k))
                return true;
        }
        return c.optional && match(conditions, index + 1, k);
    }
};

// The rules of rules.txt, then the tones of 一 and 不 read yí, yì, bú or bù:
// each takes the tone the syllable after it calls for, as children's books
// print them. 不 is bú before a fourth tone; 一 is yí before a fourth or a
// neutral tone and yì before the others; where no Chinese character follows,
// 一 is yī and 不 bù.
void applyRules(const Table &t, QStringView text, const QList<Token> &tokens, QList<Char> &chars)
{
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const Token &token = tokens[k];
        const auto candidates = t.rulesByFirst.constFind(text[token.position].unicode());
        if (candidates == t.rulesByFirst.cend())
            continue;
        const QStringView word = text.sliced(token.position, token.length);
        for (qsizetype r : *candidates) {
            const Rule &rule = t.rules[r];
            if (rule.target != word || !SideMatcher(text, tokens, k, -1).matches(rule.before) ||
                !SideMatcher(text, tokens, k, +1).matches(rule.after))
                continue;
            for (qsizetype i = 0; i < rule.reading.size(); ++i)
                if (rule.reading[i])
                    chars[token.firstChar + i].id = rule.reading[i];
            break;
        }
    }
    for (qsizetype k = chars.size() - 1; k >= 0; --k) {
        Char &c = chars[k];
        const bool yi = c.id == t.yi2 || c.id == t.yi4, bu = c.id == t.bu2 || c.id == t.bu4;
        if (c.length != 1 || (!yi && !bu) || (text[c.position] != u'一' && text[c.position] != u'不'))
            continue;
        const bool followed = k + 1 < chars.size() && chars[k + 1].position == c.position + 1;
        const int nextTone = followed ? t.tones[chars[k + 1].id] : -1;
        if (yi)
            c.id = !followed ? t.yi1 : nextTone == 4 || nextTone == 0 ? t.yi2 : t.yi4;
        else
            c.id = nextTone == 4 ? t.bu2 : t.bu4;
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
void cut(const Table &t, QStringView text, qsizetype from, QList<Char> *chars, QList<Token> *tokens,
         Take take)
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
            if (chars) {
                tokens->append(Token{i, length, chars->size(), charTag(t, cp)});
                chars->append(Char{i, length, id});
            }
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
            if (chars) {
                const quint8 tag = quint8(word.info);
                if (word.info & numeralAndMeasure) {
                    const qsizetype numeral = word.length - 1;
                    tokens->append(Token{i, numeral, chars->size(),
                                         numeral == 1 ? charTag(t, text[i].unicode()) : t.numeralTag});
                    // The word list tags many measure words by their other
                    // uses (根 p, 只 d); after a numeral one is a measure word.
                    tokens->append(Token{i + numeral, 1, chars->size() + numeral, t.measureTag});
                } else if (word.info & splitAtNot) {
                    // 不|见 and 不|明白, or 看|不|见 and 说|不|清楚.
                    const qsizetype bu = text[i] == u'不' ? 0 : 1;
                    for (qsizetype k = 0; k <= bu; ++k)
                        tokens->append(Token{i + k, 1, chars->size() + k, charTag(t, text[i + k].unicode())});
                    const qsizetype rest = word.length - bu - 1;
                    tokens->append(
                        Token{i + bu + 1, rest, chars->size() + bu + 1,
                              rest == 1 ? charTag(t, text[i + bu + 1].unicode())
                                        : quint8(findWord(t, text, i + bu + 1, i + word.length, true).info)});
                } else {
                    tokens->append(Token{i, word.length, chars->size(), tag});
                }
                for (qsizetype k = 0; k < word.length; ++k) {
                    const quint16 wid =
                        word.ids ? u16(word.ids + 2 * k) : charReading(t, text[i + k].unicode());
                    chars->append(Char{i + k, 1, wid});
                }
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
// How many words past a slice are read, for the rules that look at the words
// after one: the longest condition of rules.txt is far shorter.
constexpr int lookAhead = 8;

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
    QList<Token> tokens;
    chars.reserve(to - start + 2);
    tokens.reserve(to - start + 2);
    // The words after the slice up to the end of their run, or a few of them,
    // decide the rules and the tones of 一 and 不 at its end.
    int past = 0;
    cut(t, text, start, &chars, &tokens, [&](const Piece &piece) {
        if (piece.position + piece.length <= to)
            return true;
        return piece.han && ++past <= lookAhead;
    });
    applyRules(t, text, tokens, chars);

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
    cut(t, text, 0, nullptr, nullptr, [&](const Piece &piece) {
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
