#!/bin/bash
# The real reader when reading a file fails part way: its stories on a FUSE
# mirror (faultfs) whose reads of story 2 fail with EIO at once or after 100
# bytes, or end before the file's size. Choosing story 2 after story 1 leaves
# the pane as it was and the record at 1, and says why in the log; the next
# story still shows. A record whose read fails with EIO at start-up highlights
# nothing and says why. Each case runs in a mount namespace of its own.
# Usage: read_errors.sh PATH-TO-EXECUTABLE PATH-TO-FAULTFS
set -euo pipefail

exe=$1 faultfs=$2
. "$(dirname "$0")/xsession.sh"

if ! unshare -m true 2>/dev/null || [ ! -c /dev/fuse ]; then
    echo "SKIP: no mount namespaces or no /dev/fuse here"
    exit 77
fi
start_x

cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
case=$1 exe=$2 faultfs=$3 folder=$4
fail() { echo "FAIL ($case): $*" >&2; exit 1; }
mount --make-rprivate /
wait_for() { for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done; return 1; }

mkdir -p "$folder/program/txt" "$folder/stories"
cp "$exe" "$folder/program/"
story() { printf '\xef\xbb\xbf%s\r\n\r\n%s\r\n' "$1" "$2"; }
story "第一个故事" "从前有一座山。" > "$folder/stories/01.txt"
# Long enough that a read cut after 100 bytes leaves most of it unread.
story "第二个故事" "$(printf '山里有一条小河，河边住着一只爱唱歌的青蛙。%.0s' $(seq 20))" > "$folder/stories/02.txt"
story "第三个故事" "第三个故事的正文。" > "$folder/stories/03.txt"
cp "$folder/stories/"* "$folder/program/txt/"

case $case in
eio) faults=(--eio /02.txt) ;;
eio-after-100) faults=(--eio-after 100 /02.txt) ;;
cut-short) faults=(--short 100 /02.txt) ;;
record-eio) faults=(--eio /浏览记录.txt) ;;
esac
if [ "$case" = record-eio ]; then
    # The whole program folder is the mirror, its record unreadable; the list
    # is first looked at in a copy of the folder with no record at all.
    cp -r "$folder/program" "$folder/plain"
    printf 12 > "$folder/program/浏览记录.txt"
    mkdir -p "$folder/mirror"
    "$faultfs" "$folder/program" "$folder/mirror" "${faults[@]}" -f -o ro 2> "$folder/faultfs.log" &
    mnt=$folder/mirror run_dir=$folder/mirror
else
    "$faultfs" "$folder/stories" "$folder/program/txt" "${faults[@]}" -f -o ro 2> "$folder/faultfs.log" &
    mnt=$folder/program/txt run_dir=$folder/program
fi
fs=$!
trap 'kill $fs 2>/dev/null || true' EXIT
wait_for mountpoint -q "$mnt" || fail "faultfs did not mount: $(cat "$folder/faultfs.log")"

list() { # program-folder screenshot
    "$1/morrowick" > /dev/null 2>&1 &
    local pid=$! w
    w=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n1) || fail "no window"
    sleep 0.5
    import -window "$w" -crop 190x470+2+30 "$2"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}
[ "$case" = record-eio ] && list "$folder/plain" "$folder/list-without-record.png"

QT_LOGGING_RULES="morrowick.*=true" "$run_dir/morrowick" > "$folder/app.log" 2>&1 &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" | head -n1) || fail "no window"
sleep 0.3
pane() { import -window "$window" -crop 600x460+200+30 "$1"; }
changed() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1 || true; }

if [ "$case" = record-eio ]; then
    wait_for grep -q "no record read from" "$folder/app.log" || fail "nothing logged: $(cat "$folder/app.log")"
    grep "no record read from" "$folder/app.log" | grep -q "Input/output error" ||
        fail "the log does not say why: $(grep record "$folder/app.log")"
    # Nothing highlighted: the list looks as with no record at all.
    import -window "$window" -crop 190x470+2+30 "$folder/list.png"
    [ "$(changed "$folder/list-without-record.png" "$folder/list.png")" = 0 ] ||
        fail "the list differs from one with no record ($(changed "$folder/list-without-record.png" "$folder/list.png") pixels)"
    xdotool mousemove --window "$window" 759 534 click 1
    timeout 10 tail --pid="$app" -f /dev/null || fail "still running after 退出"
    wait "$app" || fail "exit code $?"
    echo "$case: $(grep -o 'no record read from.*' "$folder/app.log")"
    exit 0
fi

# Story 1 is shown and recorded.
xdotool mousemove --window "$window" 60 50 click 1
wait_for test -s "$folder/program/浏览记录.txt" || fail "story 1 was not recorded"
sleep 0.5
pane "$folder/story1.png"

# Story 2 can't be read whole: the pane shows story 1 still, the record says 1.
xdotool mousemove --window "$window" 60 63 click 1
wait_for grep -q "story 2 not shown" "$folder/app.log" || fail "nothing logged: $(cat "$folder/app.log")"
sleep 0.5
pane "$folder/after2.png"
[ "$(changed "$folder/story1.png" "$folder/after2.png")" = 0 ] ||
    fail "the pane changed ($(changed "$folder/story1.png" "$folder/after2.png") pixels)"
[ "$(cat "$folder/program/浏览记录.txt")" = 1 ] || fail "record holds '$(cat "$folder/program/浏览记录.txt")'"
why=$(grep -o "story 2 not shown.*" "$folder/app.log")
case $case in
eio | eio-after-100) [[ $why == *"Input/output error"* ]] || fail "the log does not say why: $why" ;;
cut-short) [[ $why == *"ended after 100 of its"* ]] || fail "the log does not say why: $why" ;;
esac

# The next story is shown as usual.
xdotool mousemove --window "$window" 60 76 click 1
wait_for test "$(cat "$folder/program/浏览记录.txt")" = 3 || fail "story 3 was not recorded"

xdotool mousemove --window "$window" 759 534 click 1
timeout 10 tail --pid="$app" -f /dev/null || fail "still running after 退出"
wait "$app" || fail "exit code $?"
echo "$case: pane and record kept; $why"
INSIDE

for case in eio eio-after-100 cut-short record-eio; do
    unshare -m bash "$work/inside.sh" "$case" "$exe" "$faultfs" "$work/$case"
done
echo PASS
