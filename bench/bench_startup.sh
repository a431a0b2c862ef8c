#!/bin/bash
# The reader's start-up against a bare Qt window that shows the same 202 titles
# in the same face and size: each started as a whole process under Xvfb, with
# a window manager, until its first window is mapped, in turn, round after
# round. Prints each one's median, the ratio, and resident and proportional
# memory at that moment.
# Usage: bench_startup.sh READER BAREWINDOW FIRSTMAP STORIES [ROUNDS]
set -euo pipefail

reader=$1 bare=$2 firstmap=$3 stories=$4 rounds=${5:-31}
. "$(dirname "$0")/../tests/xsession.sh"

# The reader as a user has it: a program folder with its stories and a record.
mkdir -p "$work/program" "$work/bare"
cp "$reader" "$work/program/"
cp -r "$stories" "$work/program/txt"
printf 12 > "$work/program/浏览记录.txt"
cp "$bare" "$work/bare/"

start_x --window-manager
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$firstmap" "$rounds" "$work/program" "$work/program/$(basename "$reader")" \
    "$work/bare" "$work/bare/$(basename "$bare")"
