#!/bin/bash
# The real reader killed at random moments while it sweeps through the stories,
# mostly with SIGKILL and every fourth time with SIGTERM (what logging out
# sends): after every kill the record holds a whole, valid story number, and
# the next start restores from it. A kill can leave the new record's copy under
# its temporary name; the next run that writes the record removes such copies,
# so after a last run that shows a story none is left.
# Usage: crash_consistency.sh PATH-TO-EXECUTABLE PATH-TO-RECORDPROBE [KILLS [PROGRAM-FOLDER]]
# The program folder is made in a scratch folder unless one is given (an empty
# folder on the medium to try, which the caller removes).
set -euo pipefail

exe=$1 probe=$2 kills=${3:-200}
. "$(dirname "$0")/xsession.sh"
program=${4:-$work/program}

mkdir -p "$program/txt"
cp "$exe" "$program/"
for n in $(seq 1 202); do
    if [ "$n" -lt 100 ]; then name="0$n.txt"; else name="$n.txt"; fi
    printf '\xef\xbb\xbf故事%s\r\n\r\n%s\r\n' "$n" "$(printf '从前有一座山。%.0s' $(seq 1 $((n % 50 + 1))))" > "$program/txt/$name"
done
record="$program/浏览记录.txt"

start_x

# Every file the program folder holds besides the program and the record; each
# must be a copy of the record under a temporary name, holding a number or, on
# media where the copy is named before it is written, the start of one.
leftovers() {
    local f n=0
    while IFS= read -r -d '' f; do
        [[ "$(basename "$f")" =~ ^浏览记录\.txt\.morrowick-new-[A-Za-z0-9]{8}$ ]] || fail "unexpected file left behind: $f"
        [[ "$(cat "$f")" =~ ^[0-9]{0,3}$ ]] || fail "a temporary record holds '$(cat "$f")'"
        n=$((n + 1))
    done < <(find "$program" -maxdepth 1 -type f ! -name morrowick ! -name '浏览记录.txt' -print0)
    echo "$n"
}

previous=none most=0 left_by_kills=0
for i in $(seq 1 "$kills"); do
    before=$(leftovers)
    "$program/morrowick" > /dev/null 2>&1 &
    app=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" | head -n1) || fail "kill $i: no window"
    # Choose the first row, then sweep downwards until the kill.
    xdotool mousemove --window "$window" 60 50 click 1
    xdotool key --window "$window" --delay 2 --repeat 400 Down > /dev/null 2>&1 &
    keys=$!
    sleep "0.$(printf '%03d' $((RANDOM % 400)))"
    if [ $((i % 4)) = 0 ]; then signal=TERM; else signal=KILL; fi
    kill -s "$signal" "$app"
    wait "$app" 2>/dev/null || true
    kill "$keys" 2>/dev/null || true
    wait "$keys" 2>/dev/null || true

    [ -f "$record" ] || fail "kill $i: no record"
    value=$(cat "$record")
    [[ "$value" =~ ^[1-9][0-9]{0,2}$ ]] && [ "$value" -le 202 ] || fail "kill $i: record holds '$value'"
    restored=$("$probe" "$program")
    if [ "$value" -lt 202 ]; then expected=$value; else expected=none; fi
    [ "$restored" = "$expected" ] || fail "kill $i: record $value restores $restored"
    previous=$value
    after=$(leftovers)
    [ "$after" -gt "$most" ] && most=$after
    # The copies found before this run are gone once it wrote the record; a
    # run killed before its first write may leave them.
    [ "$after" -gt "$before" ] && left_by_kills=$((left_by_kills + after - before))
done

# A last run that shows a story and ends as a user ends it; without a record
# to restore, the list shows its top and the click writes a new one.
before=$(leftovers)
rm "$record"
"$program/morrowick" > /dev/null 2>&1 &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" | head -n1) || fail "last run: no window"
xdotool mousemove --window "$window" 60 50 click 1
wait_for 10 test -s "$record" || fail "last run: no record written"
[[ "$(cat "$record")" =~ ^[1-9]$ ]] || fail "last run: record holds '$(cat "$record")'"
xdotool mousemove --window "$window" 759 534 click 1
timeout 10 tail --pid="$app" -f /dev/null || fail "still running after 退出"
wait "$app" || fail "last run: exit code $?"
[ "$(leftovers)" = 0 ] || fail "the last run left $(leftovers) temporary copies of the record"
echo "$kills kills, last record $previous; temporary copies left by kills: $left_by_kills," \
    "at most $most at once, $before before the last run, none after it"
echo PASS
