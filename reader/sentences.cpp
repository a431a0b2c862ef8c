#include "sentences.h"

namespace {

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// The byte-order mark counts as white space: a story read from a file may begin with one.
bool isBlank(QChar c)
{
    return c.isSpace() || c == QChar::ByteOrderMark;
}

bool isEndMark(QChar c)
{
    switch (c.unicode()) {
    case u'。':
    case u'！':
    case u'？':
    case u'｡':
    case u'．':
    case u'!':
    case u'?':
    case u'.':
    case u'…':
    case u'⋯':
        return true;
    default:
        return false;
    }
}

// Quotes and brackets that close after an end mark still belong to its sentence.
bool isCloser(QChar c)
{
    switch (c.unicode()) {
    case u'”':
    case u'’':
    case u'」':
    case u'』':
    case u'）':
    case u'》':
    case u'】':
    case u'〕':
    case u'〉':
    case u'"':
    case u'\'':
    case u')':
    case u']':
        return true;
    default:
        return false;
    }
}

// Marks a reader pauses at inside a sentence.
bool isPauseMark(QChar c)
{
    switch (c.unicode()) {
    case u'，':
    case u'、':
    case u'；':
    case u'：':
    case u',':
    case u';':
    case u':':
        return true;
    default:
        return c.isSpace();
    }
}

// Letters and digits outside the CJK blocks: a lone full stop right before one
// is part of a number, an abbreviation or an address.
bool isWesternLetterOrDigit(QChar c)
{
    return c.unicode() < 0x2E80 && c.isLetterOrNumber();
}

} // namespace

QList<Sentence> splitSentences(QStringView text)
{
    QList<Sentence> sentences;
    const qsizetype n = text.size();
    qsizetype start = -1; // where the sentence being gathered begins, if one is

    auto finish = [&](qsizetype end) {
        if (start < 0)
            return;
        while (end > start && isBlank(text[end - 1]))
            --end;
        if (end > start)
            sentences.append({start, end - start});
        start = -1;
    };

    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (isLineEnd(c)) {
            finish(i);
            ++i;
            continue;
        }
        if (start >= 0 && i - start >= MaxSentenceUnits) {
            // Too long to say as one: it ends at its last pause in its second
            // half, or failing that here, never inside a surrogate pair.
            qsizetype cut = i;
            for (qsizetype k = i; k > start + MaxSentenceUnits / 2; --k) {
                if (isPauseMark(text[k - 1])) {
                    cut = k;
                    break;
                }
            }
            if (cut == i && c.isLowSurrogate() && text[i - 1].isHighSurrogate())
                --cut;
            finish(cut);
            i = cut;
            continue;
        }
        if (start < 0) {
            if (isBlank(c)) {
                ++i;
                continue;
            }
            start = i;
        }
        if (!isEndMark(c)) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && isEndMark(text[j]))
            ++j;
        if (j - i == 1 && c == u'.' && j < n && isWesternLetterOrDigit(text[j])) {
            i = j;
            continue;
        }
        while (j < n && isCloser(text[j]))
            ++j;
        finish(j);
        i = j;
    }
    finish(n);
    return sentences;
}
