#!/bin/bash
# The real reader in a program folder on an exFAT image and on an NTFS image,
# each through Debian's FUSE driver, which is stopped (SIGSTOP) to stand in
# for a USB stick or a share that stops answering. While it hangs the window
# goes on answering: the list moves with the arrow keys and "退出" closes the
# window at once, and the program ends soon after. Once the driver goes on
# (SIGCONT), the last story chosen is shown and recorded, as if the medium had
# never hung. Skipped (exit code 77), with the reason, where the machine allows
# no mount namespace, FUSE or loop device.
# A record's write that hangs holds the program, its window closed, until the
# medium answers and the record is written.
# Usage: stalled_medium.sh PATH-TO-EXECUTABLE (STALLED_CASES, if set, names the cases to run)
set -euo pipefail

exe=$1
# A sanitized build checks for leaks as it ends, by stopping each of its
# threads with ptrace; a thread waiting on the stopped medium can't be stopped,
# so that check would wait for the medium, and the reader with it. The release
# build's run of the same cases shows the reader itself ends at once.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
. "$(dirname "$0")/xsession.sh"

skip() {
    echo "SKIP: $*"
    exit 77
}
[ -c /dev/fuse ] || skip "no /dev/fuse here"
unshare -m true 2> /dev/null || skip "no mount namespaces here"

start_x

# Runs inside the namespace: the image, its loop device and its mount.
cat > "$work/inside.sh" << 'INSIDE'
set -euo pipefail
case=$1 exe=$2 work=$3 medium=$4
fail() { echo "FAIL ($medium, $case): $*" >&2; exit 1; }
mount --make-rprivate /

image=$work/$medium-$case.img
folder=$work/$medium-$case
truncate -s 64M "$image"
case $medium in
exfat) mkfs.exfat "$image" > /dev/null ;;
ntfs) mkntfs -F -Q "$image" > /dev/null 2>&1 ;;
esac
loop=$(losetup -f --show "$image" 2> "$work/losetup.log") || { cat "$work/losetup.log" >&2; exit 77; }
driver=
cleanup_medium() {
    [ -n "$driver" ] && kill -CONT "$driver" 2> /dev/null || true
    [ -n "${app:-}" ] && kill "$app" 2> /dev/null || true
    umount "$folder" 2> /dev/null || umount -l "$folder" 2> /dev/null || true
    [ -n "$driver" ] && kill "$driver" 2> /dev/null || true
    losetup -d "$loop" 2> /dev/null || true
}
trap cleanup_medium EXIT
mkdir -p "$folder"
# In the foreground (-d), so that the driver's process is known and only it is stopped.
# The driver stays in the foreground, so that it can be stopped and started.
case $medium in
exfat) mount.exfat-fuse -d "$loop" "$folder" > "$work/$medium-$case.driver.log" 2>&1 & ;;
ntfs) ntfs-3g -o no_detach "$loop" "$folder" > "$work/$medium-$case.driver.log" 2>&1 & ;;
esac
driver=$!
for _ in $(seq 100); do mountpoint -q "$folder" && break; sleep 0.1; done
mountpoint -q "$folder" || { cat "$work/$medium-$case.driver.log" >&2; exit 77; }

mkdir "$folder/txt"
cp "$exe" "$folder/"
# Story n holds n lines, so that any two look plainly different on screen.
for n in 1 2 3 4 5 6 7 8 9; do
    { printf '\xef\xbb\xbf第%s个故事\r\n' "$n"; for _ in $(seq "$n"); do printf '这是第%s个故事的一行字。\r\n' "$n"; done; } \
        > "$folder/txt/0$n.txt"
done
if [ "$case" = closed-while-writing ]; then
    # Story 2 is large (11.9 MB): it takes the window seconds to show, long
    # after it was read.
    { printf '\xef\xbb\xbf'; awk 'BEGIN { for (i = 1; i <= 600000; i++) printf "大第%d行。\r\n", i }'; } \
        > "$folder/txt/02.txt"
fi
sync

now() { date +%s%N; }
shot() { import -window "$window" "$work/$medium-$case.$1.png"; }
changed() { # pixels that differ between two screenshots
    local c
    c=$(compare -metric AE "$work/$medium-$case.$1.png" "$work/$medium-$case.$2.png" null: 2>&1 || true)
    echo "${c%% *}"
}

"$folder/morrowick" > "$work/$medium-$case.app.log" 2>&1 &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" | head -n1) || fail "no window"
sleep 0.3
# A row of the catalogue: its story is shown and recorded.
xdotool mousemove --window "$window" 60 75 click 1
wait_for() { local limit=$1; shift; for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done; return 1; }
wait_for 10 test -s "$folder/浏览记录.txt" || fail "no record written"
first=$(cat "$folder/浏览记录.txt")
# The record's write ends with syncs of its own: the driver is stopped only once
# no thread of the reader has waited on the medium for a while.
waiting_on_medium() { # a thread of the reader in a request to the FUSE driver
    grep -qs fuse_ /proc/"$app"/task/*/stack
}
quiet=0
for _ in $(seq 100); do
    if waiting_on_medium; then quiet=0; else quiet=$((quiet + 1)); fi
    [ "$quiet" -ge 5 ] && break
    sleep 0.1
done
[ "$quiet" -ge 5 ] || fail "the reader kept waiting on the medium before it was stopped"
sleep 0.3
shot before

if [ "$case" = closed-while-writing ]; then
    # Story 1 is shown and recorded, then story 2 read; the medium stops while
    # story 2 goes into the pane, so that its record's write hangs.
    xdotool key --window "$window" Home
    wait_for 10 sh -c "[ \"\$(cat '$folder/浏览记录.txt' 2> /dev/null)\" = 1 ]" || fail "story 1 not recorded"
    sleep 0.5
    read_before=$(awk '/^rchar/ { print $2 }' /proc/"$app"/io)
    size=$(stat -c %s "$folder/txt/02.txt")
    xdotool key --window "$window" Down
    wait_for 30 sh -c "[ \$(awk '/^rchar/ { print \$2 }' /proc/$app/io) -ge $((read_before + size)) ]" ||
        fail "story 2 was not read"
    kill -STOP "$driver"
    wait_for 60 waiting_on_medium || fail "the record's write did not wait on the medium"
    start=$(now)
    xdotool mousemove --window "$window" 759 534 click 1
    wait_for 5 sh -c "! xdotool search --onlyvisible --pid $app > /dev/null 2>&1" || fail "the window stayed after 退出"
    closed_ms=$((($(now) - start) / 1000000))
    # The reader ends once its record is written, when the medium answers.
    sleep 2
    kill -0 "$app" 2> /dev/null || fail "the reader ended without writing its record"
    kill -CONT "$driver"
    timeout 10 tail --pid="$app" -f /dev/null || fail "still running 10 s after the medium answered"
    status=0
    wait "$app" || status=$?
    app=
    [ "$status" -eq 0 ] || fail "exit code $status"
    [ "$(cat "$folder/浏览记录.txt")" = 2 ] || fail "record now holds '$(cat "$folder/浏览记录.txt")', not 2"
    [ "$(ls -A "$folder")" = "$(printf '%s\n' morrowick txt 浏览记录.txt)" ] || fail "files left: $(ls -A "$folder")"
    echo "$medium, $case: the window closed ${closed_ms} ms after 退出 while the record's write hung; the record written once the medium answered"
    exit 0
fi


kill -STOP "$driver"
# The medium hangs: the next choices are taken all the same, the list moving
# under the keys while nothing can be read.
xdotool key --window "$window" Down
sleep 0.3
xdotool key --window "$window" Down
sleep 0.5
shot stalled
moved=$(changed before stalled)
[ "${moved:-0}" -gt 50 ] 2> /dev/null || fail "the window did not answer while the medium hung ($moved pixels changed)"
kill -0 "$app" 2> /dev/null || fail "the reader is gone"

if [ "$case" = closed-while-hung ]; then
    # "退出" closes the window at once, and the program ends without the medium.
    start=$(now)
    xdotool mousemove --window "$window" 759 534 click 1
    wait_for 5 sh -c "! xdotool search --onlyvisible --pid $app > /dev/null 2>&1" || fail "the window stayed after 退出"
    closed_ms=$((($(now) - start) / 1000000))
    if ! timeout 10 tail --pid="$app" -f /dev/null; then
        for t in /proc/$app/task/*; do echo "${t##*/}: $(cat $t/comm) $(cat $t/wchan)"; cat $t/stack; done >&2
        fail "still running 10 s after 退出"
    fi
    status=0
    wait "$app" || status=$?
    app=
    [ "$status" -eq 0 ] || fail "exit code $status"
    kill -CONT "$driver"
    sleep 0.5
    # No story was shown whole after the first, so the record is as it was.
    [ "$(cat "$folder/浏览记录.txt")" = "$first" ] || fail "record now holds '$(cat "$folder/浏览记录.txt")'"
    [ "$(ls -A "$folder")" = "$(printf '%s\n' morrowick txt 浏览记录.txt)" ] || fail "files left: $(ls -A "$folder")"
    echo "$medium, $case: the window answered while the medium hung, closed ${closed_ms} ms after 退出, record kept"
    exit 0
fi

# Nothing was written meanwhile; once the medium answers, the last choice is
# shown and recorded.
kill -CONT "$driver"
expected=$((first + 2))
wait_for 10 sh -c "[ \"\$(cat '$folder/浏览记录.txt' 2> /dev/null)\" = $expected ]" ||
    fail "record holds '$(cat "$folder/浏览记录.txt")', not $expected"
sleep 0.5
shot after
shown=$(changed stalled after)
[ "${shown:-0}" -gt 500 ] 2> /dev/null || fail "story $expected was not shown ($shown pixels changed)"
# The pane shows what choosing that story straight away shows.
xdotool key --window "$window" Up Down
sleep 0.8
shot again
same=$(changed after again)
[ "${same:-1}" -eq 0 ] 2> /dev/null || fail "story $expected shows otherwise when chosen again ($same pixels differ)"

start=$(now)
xdotool mousemove --window "$window" 759 534 click 1
timeout 10 tail --pid="$app" -f /dev/null || fail "still running after 退出"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || fail "exit code $status"
[ "$(cat "$folder/浏览记录.txt")" = "$expected" ] || fail "record now holds '$(cat "$folder/浏览记录.txt")'"
echo "$medium, $case: the window answered while the medium hung; afterwards story $expected shown and recorded"
INSIDE

for medium in exfat ntfs; do
    for case in ${STALLED_CASES:-answers-while-hung closed-while-hung closed-while-writing}; do
        status=0
        unshare -m bash "$work/inside.sh" "$case" "$exe" "$work" "$medium" || status=$?
        [ "$status" -eq 77 ] && skip "no loop device or FUSE mount allowed here"
        [ "$status" -eq 0 ] || exit "$status"
    done
done
echo PASS
