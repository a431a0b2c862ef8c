#!/bin/bash
# The real reader killed with SIGKILL at random moments while it sweeps through
# the stories: after every kill the record holds a whole, valid story number,
# and the next start restores from it.
# Usage: crash_consistency.sh PATH-TO-EXECUTABLE PATH-TO-RECORDPROBE [KILLS]
set -euo pipefail

exe=$1 probe=$2 kills=${3:-200}
. "$(dirname "$0")/xsession.sh"

mkdir -p "$work/program/txt"
cp "$exe" "$work/program/"
for n in $(seq 1 202); do
    if [ "$n" -lt 100 ]; then name="0$n.txt"; else name="$n.txt"; fi
    printf '\xef\xbb\xbf故事%s\r\n\r\n%s\r\n' "$n" "$(printf '从前有一座山。%.0s' $(seq 1 $((n % 50 + 1))))" > "$work/program/txt/$name"
done
record="$work/program/浏览记录.txt"

start_x

previous=none
for i in $(seq 1 "$kills"); do
    "$work/program/morrowick" > /dev/null 2>&1 &
    app=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" | head -n1) || fail "kill $i: no window"
    # Choose the first row, then sweep downwards until the kill.
    xdotool mousemove --window "$window" 60 50 click 1
    xdotool key --window "$window" --delay 2 --repeat 400 Down > /dev/null 2>&1 &
    keys=$!
    sleep "0.$(printf '%03d' $((RANDOM % 400)))"
    kill -9 "$app"
    wait "$app" 2>/dev/null || true
    kill "$keys" 2>/dev/null || true
    wait "$keys" 2>/dev/null || true

    [ -f "$record" ] || fail "kill $i: no record"
    value=$(cat "$record")
    [[ "$value" =~ ^[1-9][0-9]{0,2}$ ]] && [ "$value" -le 202 ] || fail "kill $i: record holds '$value'"
    restored=$("$probe" "$work/program")
    if [ "$value" -lt 202 ]; then expected=$value; else expected=none; fi
    [ "$restored" = "$expected" ] || fail "kill $i: record $value restores $restored"
    previous=$value
done
# A kill between the new record's link and its rename leaves that new copy
# under its temporary name; the record itself stays whole.
strays=$(find "$work/program" -maxdepth 1 -type f ! -name morrowick ! -name '浏览记录.txt')
for f in $strays; do
    [[ "$(basename "$f")" =~ ^浏览记录\.txt\.[A-Za-z0-9]{6}$ ]] || fail "unexpected file left behind: $f"
    [[ "$(cat "$f")" =~ ^[1-9][0-9]{0,2}$ ]] || fail "a temporary record holds '$(cat "$f")'"
done
echo "$kills kills, last record $previous; temporary copies left by kills inside a rename: $(echo -n "$strays" | grep -c . || true)"
echo PASS
