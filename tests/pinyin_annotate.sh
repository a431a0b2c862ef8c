#!/bin/sh
# The bracket program run on a story: every Han character gets a reading, the
# rest comes back byte for byte (the byte-order mark and CR LF included), and
# input that is not UTF-8 is refused rather than changed.
# Usage: pinyin_annotate.sh PROGRAM STORY
set -eu
program=$1
story=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$program" <"$story" >"$work/out.txt"

# Taking the readings out gives the story back.
sed 's/\[[^]]*\]//g' "$work/out.txt" >"$work/plain.txt"
cmp "$story" "$work/plain.txt" || { echo "FAIL: the text around the readings changed" >&2; exit 1; }

# Every Han character, and nothing else, is followed by one reading in tone marks.
python3 - "$work/out.txt" <<'PY'
import re, sys, unicodedata
text = open(sys.argv[1], encoding="utf-8").read()
syllable = r"[a-zāáǎàēéěèīíǐìōóǒòūúǔùüǖǘǚǜńňǹḿ]+"
bad = []
for m in re.finditer(r"(.)(\[[^]]*\])?", text, re.S):
    ch, reading = m.group(1), m.group(2)
    han = unicodedata.name(ch, "").startswith("CJK UNIFIED")
    if han != (reading is not None) or (reading and not re.fullmatch(r"\[" + syllable + r"\]", reading)):
        bad.append(m.group(0))
if bad:
    sys.exit("FAIL: characters without a reading or with a wrong one: %s" % bad[:10])
PY

grep -q '不\[bù\]能\[néng\]拥\[yōng\]抱\[bào\]的\[de\]刺\[cì\]猬\[wei\]' "$work/out.txt" ||
    { echo "FAIL: the title is not read as expected" >&2; head -c 300 "$work/out.txt" >&2; exit 1; }

printf '\346\234\210\377\n' >"$work/bad.txt"
if "$program" <"$work/bad.txt" >"$work/bad-out.txt" 2>"$work/bad-err.txt"; then
    echo "FAIL: input that is not UTF-8 was accepted" >&2
    exit 1
fi
[ ! -s "$work/bad-out.txt" ] || { echo "FAIL: output written for input that is not UTF-8" >&2; exit 1; }
grep -q 'not UTF-8' "$work/bad-err.txt" || { echo "FAIL: no reason given" >&2; exit 1; }
echo "pinyin_annotate: passed"
