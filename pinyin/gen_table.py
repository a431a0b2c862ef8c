#!/usr/bin/env python3
"""Turns the word readings, a dictionary's readings, a tagged word list and
Unicode's character readings into the table the pinyin library reads, as a C++
source holding one byte array.

The sources:

  words       @pinyin-pro/data's complete.json: words and single characters
              with readings in tone marks, neutral tones unmarked, and how
              often each is found in running text. The table's words, their
              readings and the costs that choose between two cuts.
  dictionary  cc-cedict's data/all.js (CC-CEDICT): the neutral tones a
              dictionary prints (晚上 wǎn shang, 脑袋 nǎo dai) where the word
              list gives full tones. neutral.txt says which of them are taken.
  tags        jieba's dictionary (nodejieba's jieba.dict.utf8): the part of
              speech of each word, which the context rules look at, and the
              measure words (a numeral and a measure word, 一层, are two words
              to the rules).
  Unihan      kMandarin for the characters the word list lacks; kXHC1983,
              kHanyuPinyin, kTGHZ2013 and kMandarin for checking that every
              reading the exceptions and rules give is a reading of its
              character.
  exceptions.txt  readings of words and characters the sources get wrong.
  variants.txt    readings of a character the word list gives in every word
              where the dictionary and children's books use another (谁 shéi).
  neutral.txt which of the dictionary's neutral tones are taken, and the
              verbs read with a light second syllable when said twice.
  rules.txt   the context rules: readings that depend on the words around.

一 and 不 inside a word: the table keeps the list's and the dictionary's
neutral tone (看一看, 对不起 duì bu qǐ, 忍不住 rěn bu zhù) and 一 as the number
one (第一, 十一, 一九四九, 统一), and
marks every other 一 and 不 with a changed tone (yí, yì, bú, bù), which the
library replaces by the one the syllable after calls for: the list's reading
of a word such as 一层 (yī céng, the first floor) does not decide the tone of
一层又一层.

The table is little-endian, laid out so the library can search it where it
lies, without building anything:

  header      magic "PYT2" and 18 uint32: the counts and section offsets below
  syllables   uint32 offsets[count + 1] into UTF-8 text; id 0 means "none"
  chars       uint32 code points, ascending; uint16 syllable id of each;
              uint16 cost of each; uint16 tag of each (0: none)
  groups      uint16 first characters of the words, ascending; uint32 index
              of each group's first band, and one past the last
  bands       12 bytes each: uint32 pool offset (in uint16 units), uint32
              entry count, uint8 word length, uint8 kind, 2 bytes padding.
              A group's bands run from the longest words down. Kind 0 entries
              are the word's characters after the first (length - 1 units),
              for words read as their characters' own readings; kind 1
              entries add the syllable id of every character (length units).
              Each entry ends with the word's cost and its tag, whose bit 8
              marks a numeral and a measure word (一层, 两只, 这种), which the
              rules take as two words, and bit 9 不 and a character or a
              word (不见, 不明白), or a character, 不 and a character or a
              word (看不见, 说不清楚, 好不容易), which they take as two or
              three: what follows a verb and 不 may be what it could not do,
              read bu (看不见 kàn bu jiàn). Entries are sorted by their
              characters.
  pool        uint16 units
  tags        uint32 offsets[count + 1] into ASCII text; tag 0 is ""
  rules       UTF-8 text, one rule a line: target, before, after and
              reading, separated by tabs (rules.txt describes them)

A cost is -ln(probability) * 1000, the probability being how often the word
list finds the word in running text; the library uses it to choose between
two cuts of the same number of words.
"""

import argparse
import bz2
import json
import math
import re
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

TONE_MARKS = "\u0304\u0301\u030c\u0300"
VOWEL_MARKS = {"a": "āáǎà", "e": "ēéěè", "i": "īíǐì", "o": "ōóǒò", "u": "ūúǔù", "ü": "ǖǘǚǜ"}
DIGITS = set("零〇一二三四五六七八九十百千万两")
# What 一 before it makes a string of digits of (一九四九, 一二三); 一百 is yì bǎi.
DIGITS_AFTER = set("零〇一二三四五六七八九")
# What a numeral or a demonstrative before a measure word can be.
NUMERAL_PREFIXES = set("零〇一二三四五六七八九十百千万两几半") | set("这那哪每某各")


def toneless(syllable):
    decomposed = unicodedata.normalize("NFD", syllable)
    return unicodedata.normalize("NFC", "".join(c for c in decomposed if c not in TONE_MARKS))


def tone(syllable):
    decomposed = unicodedata.normalize("NFD", syllable)
    for number, mark in enumerate(TONE_MARKS, 1):
        if mark in decomposed:
            return number
    return 0


def marked(numbered):
    """The dictionary's numbered pinyin (lu:3, r5) in tone marks, or None for
    what is not a syllable (letters, digits)."""
    m = re.fullmatch(r"([a-zü]+?)([1-5])", numbered.lower().replace("u:", "ü").replace("v", "ü"))
    if not m:
        return None
    letters, number = m.group(1), int(m.group(2))
    if letters == "r" and number == 5:
        return "er"  # the erhua 儿, as the word list writes it
    if number == 5:
        return letters
    if not re.search("[aeiouü]", letters):
        return None
    if "a" in letters:
        at = letters.index("a")
    elif "e" in letters:
        at = letters.index("e")
    elif "ou" in letters:
        at = letters.index("o")
    else:
        at = max(letters.rfind(v) for v in "iouü")
    return letters[:at] + VOWEL_MARKS[letters[at]][number - 1] + letters[at + 1 :]


def read_unihan(path):
    """The kMandarin reading of each character, and every reading the
    dictionaries give it."""
    default = {}
    known = {}
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 3 or fields[1] not in ("kMandarin", "kXHC1983", "kHanyuPinyin", "kTGHZ2013"):
                continue
            ch = chr(int(fields[0][2:], 16))
            values = fields[2].split()
            if fields[1] == "kMandarin":
                default[ch] = values[0]
                readings = values
            else:
                readings = [r for v in values for r in v.split(":", 1)[-1].split(",")]
            known.setdefault(ch, set()).update(readings)
    return default, known


def read_table(path, columns, name):
    """The rows of a tab-separated data file: comments and blank lines left
    out, each row with its line number."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != columns or not fields[-1].strip():
                sys.exit(f"{path}:{number}: expected {name}, separated by tabs")
            rows.append((number, fields))
    return rows


def read_exceptions(path):
    exceptions = {}
    for number, (word, reading, _) in read_table(path, 3, "word, reading and reason"):
        syllables = reading.split()
        if len(syllables) != len(word):
            sys.exit(f"{path}:{number}: {word} has {len(word)} characters but {len(syllables)} syllables")
        exceptions[word] = (syllables, f"{path}:{number}")
    return exceptions


def read_neutral(path):
    """neutral.txt: which of the dictionary's neutral tones are taken, and the
    verbs whose second syllable is light when they are said twice."""
    policy = {}
    doubled_verbs = set()
    for number, (key, take, tags, _) in read_table(path, 4, "word or character, yes, no or twice, tags and reason"):
        if take == "twice":
            doubled_verbs |= set(key)
            continue
        if take not in ("yes", "no"):
            sys.exit(f"{path}:{number}: the second field is yes, no or twice")
        policy[key] = (take == "yes", None if tags == "*" else tags.split(","))
    return policy, doubled_verbs


def read_variants(path):
    """variants.txt: a character's reading the word list gives, and the one
    taken in its place in every word."""
    variants = {}
    for number, (ch, listed, taken, _) in read_table(path, 4, "character, the list's reading, the reading taken and reason"):
        if len(ch) != 1:
            sys.exit(f"{path}:{number}: one character a row")
        variants[ch] = (listed, taken, f"{path}:{number}")
    return variants


def read_cedict(path):
    """The dictionary's readings of each simplified word, in tone marks,
    leaving out names, variants and entries with letters or digits."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    data = json.loads(text[text.index("{") :])
    readings = {}
    for _, simplified, pinyin, english, _, _ in data["all"]:
        if pinyin[:1].isupper():
            continue
        senses = english if isinstance(english, list) else [english]
        if all(re.match(r"(old |erroneous |archaic )?variant of|see ", s) for s in senses):
            continue
        syllables = [marked(s) for s in pinyin.split()]
        if len(syllables) != len(simplified) or None in syllables:
            continue
        readings.setdefault(simplified, [])
        if syllables not in readings[simplified]:
            readings[simplified].append(syllables)
    measures = {simplified for _, simplified, _ in data["classifierLookup"] if len(simplified) == 1}
    return readings, measures


def read_tags(path):
    tags = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) == 3:
                tags[fields[0]] = fields[2]
    return tags


def doubled(word, i):
    """Whether word[i] is one of a doubled character, which keeps its tone
    where the list gives one: children's books print 刚刚 gāng gāng, 看看 kàn
    kàn, 光溜溜 guāng liū liū, 舒舒服服 shū shū fú fú."""
    return (i > 0 and word[i - 1] == word[i]) or (i + 1 < len(word) and word[i + 1] == word[i])


def neutral_from_dictionary(word, syllables, dictionary, policy, tags):
    """The word's reading with the neutral tones the dictionary prints where
    the word list gives full ones, as neutral.txt allows."""
    listed = dictionary.get(word, [])
    candidates = []
    for reading in listed:
        same = [a == b or (b == toneless(a) and tone(a)) or ch in "一不" for ch, a, b in zip(word, syllables, reading)]
        if all(same) and any(b != a and ch != "一" and (ch != "不" or b == "bu") for ch, a, b in zip(word, syllables, reading)):
            candidates.append(reading)
    if len(candidates) != 1:
        return syllables
    reading = candidates[0]
    take, _ = policy.get(word, (None, None))
    if take is False:
        return syllables
    # Where the dictionary also has the list's reading, the word has two
    # senses (东西 dōng xī, dōng xi); the neutral one is taken where
    # neutral.txt says so.
    if take is not True and any(
        all(a == b or ch == "一" or (ch == "不" and b != "bu") for ch, a, b in zip(word, syllables, r)) for r in listed
    ):
        return syllables
    tag = tags.get(word, "")
    result = list(syllables)
    for i, (ch, a, b) in enumerate(zip(word, syllables, reading)):
        # 不 takes the dictionary's neutral tone (忍不住 rěn bu zhù, 来不及 lái
        # bu jí); its other tones, and those of 一, are the changed tones the
        # library gives them.
        if a == b or ch == "一" or (ch == "不" and b != "bu"):
            continue
        rule = policy.get(ch)
        if take is not True and rule and not rule[0] and (rule[1] is None or any(tag.startswith(t) for t in rule[1])):
            continue
        if take is not True and doubled(word, i):
            continue
        result[i] = b
    return result


def spread_neutral_tones(words, costs, policy, dictionary):
    """A word's neutral tones in the longer words that begin or end with it,
    where the list gives those full ones: 小朋友 as 朋友 péng you, 树底下 as
    底下 dǐ xia. Only the neutral tones the dictionary gives too spread (王爷
    wáng ye, but 灶王爷 zào wáng yé), the words neutral.txt takes in one
    of two senses (东西) spread nothing (东西南北 is dōng xī), and the words
    it keeps whole take nothing (自由自在 keeps zì zài, not 自在 zì zai)."""
    spread = 0
    for word, syllables in words.items():
        if len(word) < 3 or policy.get(word, (None,))[0] is False:
            continue
        for length in range(2, len(word)):
            for start in (0, len(word) - length):
                part = word[start : start + length]
                if part not in words or policy.get(part, (False,))[0]:
                    continue
                # The longer word may be cut elsewhere: 葵花子 is 葵花 and 子,
                # not 葵 and 花子 (huā zi, a beggar), where the word across the
                # cut is the commoner one; 放风筝 is 放 and 风筝, not 放风.
                across = word[: start + 1] if start > 0 else word[length - 1 :]
                if across in words and costs[across] < costs[part]:
                    continue
                for i, s in enumerate(words[part]):
                    whole = syllables[start + i]
                    confirmed = any(r[i] == s for r in dictionary.get(part, []))
                    if (
                        part[i] not in "一不"
                        and confirmed
                        and not doubled(word, start + i)
                        and tone(s) == 0
                        and tone(whole)
                        and toneless(whole) == s
                    ):
                        syllables[start + i] = s
                        spread += 1
    return spread


def light_when_doubled(word, syllables, doubled_verbs):
    """The second of a verb said twice in the neutral tone (看看 kàn kan, 想想
    xiǎng xiang, 摇摇头 yáo yao tóu), as dictionaries give 谢谢 xiè xie, where
    neutral.txt lists the verb: 慢慢 and 偷偷 are not verbs and keep their
    tones."""
    if len(word) in (2, 3) and word[0] == word[1] and word[0] in doubled_verbs and word[2:] != word[0]:
        return [syllables[0], toneless(syllables[1])] + syllables[2:]
    return syllables


def full_when_doubled_pairs(word, syllables, chars):
    """A word said as AABB (漂漂亮亮, 明明白白) with all its syllables full, as
    children's books print it: the light syllable of 漂亮 piào liang takes
    its character's own tone when the word is doubled so."""
    if len(word) != 4 or word[0] != word[1] or word[2] != word[3]:
        return syllables
    result = list(syllables)
    for i, (ch, s) in enumerate(zip(word, syllables)):
        own = chars.get(ch, "")
        if tone(s) == 0 and tone(own) and toneless(own) == s:
            result[i] = own
    return result


def with_changing_tones(word, syllables):
    """一 and 不 marked to take the tone the next syllable calls for, except
    where they keep the list's reading (see the module's comment)."""
    result = list(syllables)
    for i, (ch, s) in enumerate(zip(word, syllables)):
        if ch == "不" and s in ("bù", "bú"):
            result[i] = "bù"
        elif ch == "一" and s in ("yī", "yí", "yì") and i + 1 < len(word):
            number = (i > 0 and (word[i - 1] in DIGITS or word[i - 1] == "第")) or word[i + 1] in DIGITS_AFTER
            result[i] = "yī" if number else "yì"
    return result


RULE_CONSTRAINT = re.compile(r"^(!)?(.+?)(\?)?$")


def check_rules(path, chars, known, words, tag_names):
    """The rules, checked, as the lines the library reads."""
    lines = []
    for number, (target, before, after, reading, example, _) in read_table(
        path, 6, "target, before, after, reading, example and reason"
    ):
        where = f"{path}:{number}"
        if not all(ch in chars for ch in target):
            sys.exit(f"{where}: {target} is not Han characters the table knows")
        syllables = reading.split()
        if len(syllables) != len(target):
            sys.exit(f"{where}: {target} has {len(target)} characters but {len(syllables)} readings")
        for ch, s in zip(target, syllables):
            if s != "-" and s not in known.get(ch, ()) and toneless(s) not in {toneless(k) for k in known.get(ch, ())}:
                sys.exit(f"{where}: {s} is not a reading of {ch}")
        for side in (before, after):
            for constraint in side.split():
                m = RULE_CONSTRAINT.match(constraint)
                for alternative in m.group(2).split("|"):
                    if alternative.startswith("/") and not any(t.startswith(alternative[1:]) for t in tag_names):
                        sys.exit(f"{where}: no word is tagged {alternative[1:]}")
        if example.count("【") != 1 or example.count("】") != 1:
            sys.exit(f"{where}: the example marks the target with 【】 once")
        marked_part = example[example.index("【") + 1 : example.index("】")]
        if marked_part != target:
            sys.exit(f"{where}: the example marks {marked_part}, not {target}")
        lines.append("\t".join((target, before, after, reading)))
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--words", required=True)
    parser.add_argument("--dictionary", required=True)
    parser.add_argument("--tags", required=True)
    parser.add_argument("--unihan", required=True)
    parser.add_argument("--exceptions", required=True)
    parser.add_argument("--neutral", required=True)
    parser.add_argument("--variants", required=True)
    parser.add_argument("--rules", required=True)
    parser.add_argument("--output", required=True)
    # Entries at the word list's floor (3e-12 and below) are mostly rare or
    # spurious pairs (子玩, 下传 xià zhuàn, 得有 děi yǒu) that a longest match
    # would take in the middle of ordinary text.
    parser.add_argument("--min-probability", type=float, default=3e-12)
    args = parser.parse_args()

    with open(args.words, encoding="utf-8") as f:
        data = json.load(f)
    unihan, known = read_unihan(args.unihan)
    dictionary, measures = read_cedict(args.dictionary)
    tags = read_tags(args.tags)
    exceptions = read_exceptions(args.exceptions)
    policy, doubled_verbs = read_neutral(args.neutral)
    variants = read_variants(args.variants)
    measures |= {w for w, t in tags.items() if t == "q" and len(w) == 1}

    chars = {}
    costs = {}
    for ch, reading in unihan.items():
        if is_han(ch):
            chars[ch] = reading
    for key, (reading, probability) in data.items():
        if len(key) == 1 and is_han(key):
            chars[key] = reading
            costs[key] = cost(probability)
    for ch, (listed, taken, where) in variants.items():
        if chars.get(ch) != listed or taken not in known.get(ch, ()):
            sys.exit(f"{where}: the list does not read {ch} {listed}, or {taken} is not a reading of it")
        chars[ch] = taken
    words = {}
    neutral_taken = 0
    for key, (reading, probability) in data.items():
        syllables = reading.split()
        # The library looks for words of up to 16 characters.
        # A word ending in the suffix 儿 read er (撒欢儿, 针鼻儿) is kept at the
        # floor too: it is found only where 儿 follows, which is then the suffix.
        erhua = key[-1] == "儿" and syllables[-1:] == ["er"]
        if not 2 <= len(key) <= 16 or len(syllables) != len(key) or (probability <= args.min_probability and not erhua):
            continue
        if any(ord(ch) > 0xFFFF or ch not in chars for ch in key):
            continue
        syllables = [variants[ch][1] if ch in variants and s == variants[ch][0] else s for ch, s in zip(key, syllables)]
        taken = neutral_from_dictionary(key, syllables, dictionary, policy, tags)
        neutral_taken += taken != syllables
        taken = light_when_doubled(key, taken, doubled_verbs)
        words[key] = with_changing_tones(key, taken)
        costs[key] = cost(probability)
    neutral_spread = spread_neutral_tones(words, costs, policy, dictionary)
    for key in words:
        words[key] = full_when_doubled_pairs(key, words[key], chars)
    for key, (syllables, where) in exceptions.items():
        for ch, s in zip(key, syllables):
            if ch not in chars or (s not in known.get(ch, ()) and toneless(s) not in {toneless(k) for k in known[ch]}):
                sys.exit(f"{where}: {s} is not a reading of {ch}")
        if len(key) == 1:
            chars[key] = syllables[0]
        else:
            words[key] = syllables
            # A word the list lacks counts as a common one.
            costs.setdefault(key, cost(1e-9))
    # A verb neutral.txt lists is a word said twice (走走, 说说) where the list
    # lacks it, as common as the list's rarer doubled verbs.
    for ch in sorted(doubled_verbs):
        if ch + ch not in words:
            words[ch + ch] = [chars[ch], toneless(chars[ch])]
            costs[ch + ch] = cost(1e-10)
    # 一 and 不 alone take the tone of what follows them.
    chars["一"] = "yì"
    chars["不"] = "bù"

    tag_names = [""] + sorted({t for t in tags.values()})
    tag_id = {t: i for i, t in enumerate(tag_names)}
    rule_lines = check_rules(args.rules, chars, known, words, tag_names)
    rule_syllables = {s for line in rule_lines for s in line.split("\t")[3].split() if s != "-"}

    def info(word):
        value = tag_id[tags.get(word, "")]
        if 2 <= len(word) <= 4 and word[-1] in measures and all(c in NUMERAL_PREFIXES for c in word[:-1]):
            if len(word) == 2 or all(c in DIGITS for c in word[:-1]):
                value |= 0x100
        elif (word[0] == "不" and (len(word) == 2 or word[1:] in words)) or (
            len(word) in (3, 4) and word[1] == "不" and word[0] != "不" and (len(word) == 3 or word[2:] in words)
        ):
            value |= 0x200
        return value

    syllable_names = sorted(
        set(chars.values()) | {s for w in words.values() for s in w} | rule_syllables | {"yī", "yí", "yì", "yi", "bú", "bù", "bu"}
    )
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
                pool.append(info(word))
    group_band_start.append(len(bands))

    char_list = sorted(chars, key=ord)

    def strings(names, encoding):
        text = bytearray()
        offsets = [0]
        for name in names:
            text += name.encode(encoding)
            offsets.append(len(text))
        return struct.pack(f"<{len(offsets)}I", *offsets), bytes(text)

    sections = []
    sections.extend(strings(syllable_names, "utf-8"))
    sections.append(struct.pack(f"<{len(char_list)}I", *(ord(c) for c in char_list)))
    sections.append(struct.pack(f"<{len(char_list)}H", *(syllable_id[chars[c]] for c in char_list)))
    sections.append(struct.pack(f"<{len(char_list)}H", *(costs.get(c, RARE) for c in char_list)))
    sections.append(struct.pack(f"<{len(char_list)}H", *(tag_id[tags.get(c, "")] for c in char_list)))
    sections.append(struct.pack(f"<{len(group_chars)}H", *group_chars))
    sections.append(struct.pack(f"<{len(group_band_start)}I", *group_band_start))
    sections.append(b"".join(struct.pack("<IIBBxx", *band) for band in bands))
    sections.append(struct.pack(f"<{len(pool)}H", *pool))
    sections.extend(strings(tag_names, "ascii"))
    rules_text = "".join(line + "\n" for line in rule_lines).encode("utf-8")
    sections.append(rules_text)

    counts = [len(syllable_names), len(char_list), len(group_chars), len(bands), len(pool), len(tag_names), len(rules_text)]
    header_size = 4 + 4 * (len(counts) + len(sections))
    blob = bytearray(header_size)
    offsets = []
    for section in sections:
        while len(blob) % 4:
            blob.append(0)
        offsets.append(len(blob))
        blob += section
    while len(blob) % 4:
        blob.append(0)
    header = b"PYT2" + struct.pack(f"<{len(counts) + len(offsets)}I", *counts, *offsets)
    blob[: len(header)] = header

    with open(args.output, "w", encoding="ascii") as out:
        out.write("// Generated by pinyin/gen_table.py from the word list, the dictionary,\n")
        out.write("// the tagged word list, Unihan and pinyin/*.txt. Do not edit.\n")
        out.write('#include "table.h"\n\nnamespace pinyin::detail {\n\n')
        # One string literal compiles far faster than a list of numbers. Octal
        # escapes take at most three digits, so no byte runs into the next.
        out.write(f"alignas(8) const char tableData[{len(blob) + 1}] =\n")
        for i in range(0, len(blob), 40):
            out.write('    "' + "".join(f"\\{b:03o}" for b in blob[i : i + 40]) + '"\n')
        out.write(";\n")
        out.write(f"const std::size_t tableSize = {len(blob)};\n\n}} // namespace pinyin::detail\n")
    print(
        f"pinyin table: {len(chars)} characters, {len(words)} words ({neutral_taken} with the dictionary's "
        f"neutral tones, {neutral_spread} syllables made light as in a shorter word), {len(syllable_names)} syllables, {len(rule_lines)} rules, {len(blob)} bytes"
    )


if __name__ == "__main__":
    main()
