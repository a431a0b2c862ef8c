#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>

// Readings of Chinese text in pinyin with tone marks, for reading along.
//
// The text is cut into the longest words the table knows, and each Han
// character takes its reading in its word: 长大 zhǎng dà but 长短 cháng duǎn.
// Where the reading depends on the words around, a context rule of
// rules.txt decides it: 种了一棵树 zhòng, 这种花 zhǒng. Neutral tones are
// unmarked (桌子 zhuō zi). 一 and 不 carry the changed tone printed in
// children's books, from the syllable after them (一个 yí gè, 一天 yì tiān,
// 第一 dì yī, 不要 bú yào); the third-tone change is not marked.
//
// The table is built into the program and read where it lies; the first call
// of any function here only checks it and makes its syllable strings and
// rules.
namespace pinyin {

struct Reading
{
    qsizetype position; // in UTF-16 code units of the text given
    qsizetype length;   // 2 for a character outside the Basic Multilingual Plane
    QString syllable;
};

// The readings of the Han characters that start in text[from, to), in order.
// A word crossing either end is read whole, so a slice of a large text reads
// as the whole text does, except inside a run of Han characters so long
// (hundreds of characters) that reading stops looking further back.
QList<Reading> readings(QStringView text, qsizetype from = 0, qsizetype to = -1);

// The text cut into pieces: each word or single Han character, and each run of
// other characters, in order. Joined, the pieces are the text.
QList<QStringView> segments(QStringView text);

// The text with every Han character followed by its reading in square
// brackets, everything else unchanged: 有[yǒu]一[yí]个[gè].
QString bracketed(QStringView text);

struct TableFigures
{
    std::size_t bytes;
    qsizetype characters;
    qsizetype syllables;
};

// Checks the table and makes its syllable strings now, if that has not been
// done yet; the figures say what it holds.
TableFigures loadTable();

} // namespace pinyin
