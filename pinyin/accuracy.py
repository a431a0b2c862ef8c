#!/usr/bin/env python3
"""Measures pinyin-annotate on the accuracy sets of tests/: the share of
characters read right, and of those the dictionary gives more than one reading
(kXHC1983), with every character read wrong listed by kind.

Usage: accuracy.py PINYIN-ANNOTATE UNIHAN_READINGS.txt.bz2 HEADER:SET... [--errors]

A gold syllable may give two readings separated by |, both right."""
import bz2
import re
import subprocess
import sys
import unicodedata

TONES = "\u0304\u0301\u030c\u0300"


def toneless(s):
    d = unicodedata.normalize("NFD", s)
    return unicodedata.normalize("NFC", "".join(c for c in d if c not in TONES))


def polyphonic_chars(path):
    result = set()
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            p = line.rstrip("\n").split("\t")
            if len(p) == 3 and p[1] == "kXHC1983":
                readings = {r for v in p[2].split() for r in v.split(":", 1)[1].split(",")}
                if len(readings) > 1:
                    result.add(chr(int(p[0][2:], 16)))
    return result


def rows(header, name):
    text = open(header, encoding="utf-8").read()
    start = text.index(f"{name}[] = {{")
    body = text[start : text.index("\n};", start)]
    return re.findall(r'\{u"(.*?)", "(.*?)"\}', body)


def kind(ch, got, want):
    if ch in "一不":
        return "一 and 不"
    if all(toneless(w) == toneless(got) for w in want):
        return "neutral tone" if got == toneless(got) or any(w == toneless(w) for w in want) else "tone"
    return "sense"


def main():
    annotate, unihan = sys.argv[1:3]
    show = "--errors" in sys.argv
    sets = [a for a in sys.argv[3:] if not a.startswith("--")]
    poly = polyphonic_chars(unihan)
    for spec in sets:
        header, name = spec.split(":")
        data = rows(header, name)
        joined = "\n".join(t for t, _ in data) + "\n"
        out = subprocess.run([annotate], input=joined.encode(), capture_output=True, check=True).stdout.decode()
        lines = out.split("\n")
        chars = right = pchars = pright = wrong_rows = 0
        errors = []
        for (text, reading), line in zip(data, lines):
            got = re.findall(r"(.)\[([^\]]*)\]", line)
            want = reading.split()
            if len(got) != len(want):
                sys.exit(f"{text}: {len(got)} readings, {len(want)} in the set")
            row_wrong = False
            for i, ((ch, g), w) in enumerate(zip(got, want)):
                alts = w.split("|")
                ok = g in alts
                chars += 1
                right += ok
                if ch in poly:
                    pchars += 1
                    pright += ok
                if not ok:
                    row_wrong = True
                    errors.append((kind(ch, g, alts), ch, g, w, text))
            wrong_rows += row_wrong
        print(
            f"{name}: {right}/{chars} characters right ({100 * right / chars:.2f}%), "
            f"polyphonic {pright}/{pchars} ({100 * pright / pchars:.2f}%), "
            f"{wrong_rows} of {len(data)} rows with an error"
        )
        if show:
            for k in sorted({e[0] for e in errors}):
                these = [e for e in errors if e[0] == k]
                print(f"  {k}: {len(these)}")
                for _, ch, g, w, text in these:
                    print(f"    {ch} {g} (want {w}): {text}")


if __name__ == "__main__":
    main()
