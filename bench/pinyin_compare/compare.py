#!/usr/bin/env python3
"""Compares the reader's readings of every story with another reader's, prints
the share that agree and the differences by kind, and writes a random sample
of each kind, with its context, for judging by hand.

Kinds: "tone of 一 or 不" (the other reader never changes their tone), "neutral
tone" (the same syllable, neutral here and toned there: the other reader marks
almost none), and "other"."""
import collections
import json
import random
import re
import subprocess
import sys
import unicodedata


def letters(s):
    return "".join(c for c in unicodedata.normalize("NFD", s) if not unicodedata.combining(c) or c == "\u0308")


def main():
    annotate, other_json, sample_path = sys.argv[1:4]
    other = json.load(open(other_json, encoding="utf-8"))
    total = 0
    kinds = collections.defaultdict(list)
    agreements = []
    for story in sorted(other):
        with open(story, encoding="utf-8-sig", newline="") as f:
            text = f.read()
        out = subprocess.run([annotate], input=text.encode(), capture_output=True, check=True).stdout.decode()
        ours = re.findall(r"(.)\[([^\]]*)\]", out)
        theirs = other[story]
        if len(ours) != len(theirs):
            sys.exit(f"{story}: {len(ours)} readings here, {len(theirs)} there")
        for (ch, mine), (pos, ch2, their) in zip(ours, theirs):
            if ch != ch2:
                sys.exit(f"{story}: {ch} here, {ch2} there")
            if their is None:
                continue
            total += 1
            row = (story, ch, mine, their, text[max(0, pos - 8) : pos + 8].replace("\r", "").replace("\n", " "))
            if mine == their:
                agreements.append(row)
            elif ch in "一不" and letters(mine) == letters(their):
                kinds["tone of 一 or 不"].append(row)
            elif letters(mine) == mine and letters(their) == mine:
                kinds["neutral tone"].append(row)
            else:
                kinds["other"].append(row)
    differ = sum(len(v) for v in kinds.values())
    print(f"{total} characters, {total - differ} agree ({100 * (total - differ) / total:.1f}%)")
    random.seed(21)
    with open(sample_path, "w", encoding="utf-8") as sample:
        sample.write("kind\tstory\tcharacter\there\tthere\tcontext\n")
        for kind, rows in list(kinds.items()) + [("agree", agreements)]:
            print(f"  {kind}: {len(rows)}")
            for row in random.sample(rows, min(len(rows), 150)):
                sample.write(kind + "\t" + "\t".join(row) + "\n")
    print(f"a sample of each kind for judging by hand: {sample_path}")


if __name__ == "__main__":
    main()
