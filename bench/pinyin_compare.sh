#!/bin/sh
# Compares the reader's pinyin with an independent reader's over the bundled
# stories (see pinyin_compare/compare.py). Needs npm and node, and a build
# with pinyin-annotate: bench/pinyin_compare.sh build
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$build/bench/pinyin-compare
mkdir -p "$work"
cp "$here/pinyin_compare/package.json" "$here/pinyin_compare/package-lock.json" "$work/"
(cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
NODE_PATH=$work/node_modules node "$here/pinyin_compare/read.js" "$work/other.json" "$here"/../txt/*.txt
python3 "$here/pinyin_compare/compare.py" "$build/pinyin/pinyin-annotate" "$work/other.json" "$work/sample.tsv"
