#!/usr/bin/env python3
"""Turns the word readings and Unicode's character readings into the table the
pinyin library reads, as a C++ source holding one byte array.

The word list (@pinyin-pro/data's complete.json) gives words and single
characters with readings in tone marks, neutral tones unmarked, and the changed
tones of 一 and 不 inside words. Unihan's kMandarin fills in the characters the
word list has no single entry for. exceptions.txt mends the entries the data
gets wrong; each line there says why.

The table is little-endian, laid out so the library can search it where it
lies, without building anything:

  header      magic "PYT1" and 14 uint32: the counts and section offsets below
  syllables   uint32 offsets[count + 1] into UTF-8 text; id 0 means "none"
  chars       uint32 code points, ascending; uint16 syllable id of each;
              uint16 cost of each
  groups      uint16 first characters of the words, ascending; uint32 index
              of each group's first band, and one past the last
  bands       12 bytes each: uint32 pool offset (in uint16 units), uint32
              entry count, uint8 word length, uint8 kind, 2 bytes padding.
              A group's bands run from the longest words down. Kind 0 entries
              are the word's characters after the first (length - 1 units),
              for words read as their characters' own readings; kind 1
              entries add the syllable id of every character (length units).
              Each entry ends with the word's cost. Entries are sorted by
              their characters.

A cost is -ln(probability) * 1000, the probability being how often the word
list finds the word in running text; the library uses it to choose between
two cuts of the same number of words.
  pool        uint16 units
"""

import argparse
import bz2
import json
import math
import struct
import sys
import unicodedata


def is_han(ch):
    try:
        return unicodedata.name(ch).startswith("CJK ")
    except ValueError:
        # Unnamed code points in the ideograph blocks are unassigned there.
        return False


def cost(probability):
    return min(65535, round(-math.log(probability) * 1000))


# The cost of the rarest entries of the word list, for characters it lacks.
RARE = cost(2e-12)


def read_unihan(path):
    readings = {}
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or "\tkMandarin\t" not in line:
                continue
            code, _, value = line.rstrip("\n").split("\t")
            readings[chr(int(code[2:], 16))] = value.split()[0]
    return readings


def read_exceptions(path):
    exceptions = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 3 or not fields[2].strip():
                sys.exit(f"{path}:{number}: expected word, reading and reason, separated by tabs")
            word, reading = fields[0], fields[1].split()
            if len(reading) != len(word):
                sys.exit(f"{path}:{number}: {word} has {len(word)} characters but {len(reading)} syllables")
            exceptions[word] = reading
    return exceptions


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--words", required=True)
    parser.add_argument("--unihan", required=True)
    parser.add_argument("--exceptions", required=True)
    parser.add_argument("--output", required=True)
    # Entries at the word list's floor (3e-12 and below) are mostly rare or
    # spurious pairs (子玩, 下传 xià zhuàn, 得有 děi yǒu) that a longest match
    # would take in the middle of ordinary text.
    parser.add_argument("--min-probability", type=float, default=3e-12)
    args = parser.parse_args()

    with open(args.words, encoding="utf-8") as f:
        data = json.load(f)
    unihan = read_unihan(args.unihan)
    exceptions = read_exceptions(args.exceptions)

    chars = {}
    costs = {}
    for ch, reading in unihan.items():
        if is_han(ch):
            chars[ch] = reading
    for key, (reading, probability) in data.items():
        if len(key) == 1 and is_han(key):
            chars[key] = reading
            costs[key] = cost(probability)
    words = {}
    for key, (reading, probability) in data.items():
        syllables = reading.split()
        # The library looks for words of up to 16 characters.
        if not 2 <= len(key) <= 16 or len(syllables) != len(key) or probability <= args.min_probability:
            continue
        if any(ord(ch) > 0xFFFF or ch not in chars for ch in key):
            continue
        words[key] = syllables
        costs[key] = cost(probability)
    for key, syllables in exceptions.items():
        if len(key) == 1:
            chars[key] = syllables[0]
        else:
            words[key] = syllables
            # A word the list lacks counts as a common one.
            costs.setdefault(key, cost(1e-9))

    syllable_names = sorted(set(chars.values()) | {s for w in words.values() for s in w})
    syllable_id = {s: i + 1 for i, s in enumerate(syllable_names)}
    if len(syllable_id) >= 0xFFFF:
        sys.exit("too many syllables for 16-bit ids")

    groups = {}
    for word, syllables in words.items():
        plain = all(s == chars[ch] for ch, s in zip(word, syllables))
        groups.setdefault(word[0], {}).setdefault((len(word), 0 if plain else 1), []).append((word, syllables))

    pool = []
    bands = []
    group_chars = []
    group_band_start = []
    for first in sorted(groups, key=ord):
        group_chars.append(ord(first))
        group_band_start.append(len(bands))
        for (length, kind), entries in sorted(groups[first].items(), key=lambda item: (-item[0][0], item[0][1])):
            entries.sort(key=lambda e: [ord(c) for c in e[0][1:]])
            bands.append((len(pool), len(entries), length, kind))
            for word, syllables in entries:
                pool.extend(ord(c) for c in word[1:])
                if kind == 1:
                    pool.extend(syllable_id[s] for s in syllables)
                pool.append(costs[word])
    group_band_start.append(len(bands))

    char_list = sorted(chars, key=ord)

    sections = []

    def align(blob):
        while len(blob) % 4:
            blob.append(0)

    syllable_text = bytearray()
    syllable_offsets = [0]
    for name in syllable_names:
        syllable_text += name.encode("utf-8")
        syllable_offsets.append(len(syllable_text))

    sections.append(struct.pack(f"<{len(syllable_offsets)}I", *syllable_offsets))
    sections.append(bytes(syllable_text))
    sections.append(struct.pack(f"<{len(char_list)}I", *(ord(c) for c in char_list)))
    sections.append(struct.pack(f"<{len(char_list)}H", *(syllable_id[chars[c]] for c in char_list)))
    sections.append(struct.pack(f"<{len(char_list)}H", *(costs.get(c, RARE) for c in char_list)))
    sections.append(struct.pack(f"<{len(group_chars)}H", *group_chars))
    sections.append(struct.pack(f"<{len(group_band_start)}I", *group_band_start))
    sections.append(b"".join(struct.pack("<IIBBxx", *band) for band in bands))
    sections.append(struct.pack(f"<{len(pool)}H", *pool))

    header_size = 4 + 14 * 4
    blob = bytearray(header_size)
    offsets = []
    for section in sections:
        align(blob)
        offsets.append(len(blob))
        blob += section
    align(blob)
    header = b"PYT1" + struct.pack(
        "<14I", len(syllable_names), len(char_list), len(group_chars), len(bands), len(pool), *offsets
    )
    blob[: len(header)] = header

    with open(args.output, "w", encoding="ascii") as out:
        out.write("// Generated by pinyin/gen_table.py from the word list, Unihan and\n")
        out.write("// pinyin/exceptions.txt. Do not edit.\n")
        out.write('#include "table.h"\n\nnamespace pinyin::detail {\n\n')
        # One string literal compiles far faster than a list of numbers. Octal
        # escapes take at most three digits, so no byte runs into the next.
        out.write(f"alignas(8) const char tableData[{len(blob) + 1}] =\n")
        for i in range(0, len(blob), 40):
            out.write('    "' + "".join(f"\\{b:03o}" for b in blob[i : i + 40]) + '"\n')
        out.write(";\n")
        out.write(f"const std::size_t tableSize = {len(blob)};\n\n}} // namespace pinyin::detail\n")
    print(
        f"pinyin table: {len(chars)} characters, {len(words)} words, {len(syllable_names)} syllables, "
        f"{len(blob)} bytes"
    )


if __name__ == "__main__":
    main()
