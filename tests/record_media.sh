#!/bin/bash
# The record on the media users carry: an exFAT and an NTFS image, each on a
# loop device through Debian's FUSE driver, in a mount namespace of its own.
# Their drivers make no unnamed files, so the record is written to a named copy
# and renamed, or, where the folder takes no new files, written in place. On
# each medium:
# - the crash sweep (crash_consistency.sh): the real reader killed at random
#   moments of a fast sweep, then no copy of the record left and a valid record;
# - writers at once: three programs writing the record 100 times each, each
#   write clearing leftovers: every write succeeds and no copy is left;
# - the in-place write cut short: the real reader as a user who may write the
#   record but add no file to its folder, under strace with a delay at each
#   cut (ftruncate) and then at each flush (fdatasync), killed during the delay
#   of the write that turns 202 into 1: the record holds 202, 1 or nothing a
#   start can read, never another number.
# Skipped (exit code 77), with the reason, where the machine allows no loop
# device, FUSE or mount namespace.
# Usage: record_media.sh PATH-TO-EXECUTABLE PATH-TO-RECORDPROBE [KILLS]
set -euo pipefail

exe=$1 probe=$2 kills=${3:-40}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xsession.sh"

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "loop devices and mounts need root"
[ -c /dev/fuse ] || skip "no /dev/fuse"
unshare -m true 2> /dev/null || skip "no mount namespaces here"
losetup -f > /dev/null 2>&1 || skip "no free loop device"
# The user the in-place case runs as reaches the media through the scratch folder.
chmod 755 "$work"

cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
medium=$1 image=$2 mnt=$3 exe=$4 probe=$5 kills=$6 here=$7
fail() { echo "FAIL ($medium): $*" >&2; exit 1; }
wait_for() { # seconds, command...
    local limit=$1
    shift
    for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
    return 1
}
mount --make-rprivate /
loop=$(losetup -f --show "$image") || { echo "SKIP: no loop device for the image"; exit 77; }
trap 'umount "$mnt" 2> /dev/null || true; losetup -d "$loop"' EXIT
mkdir -p "$mnt"
# Root owns everything; files are writable by all, folders by root alone, so
# that another user may write the record but add no file beside it.
options=allow_other,uid=0,gid=0,dmask=0022,fmask=0000
case $medium in
exfat) mount.exfat-fuse -o "$options" "$loop" "$mnt" ;;
ntfs) ntfs-3g -o "$options" "$loop" "$mnt" ;;
esac
fstype=$(findmnt -n -o FSTYPE "$mnt")
[[ "$fstype" = fuse* ]] || fail "mounted as $fstype"

# The crash sweep, in a program folder on the medium.
bash "$here/crash_consistency.sh" "$exe" "$probe" "$kills" "$mnt/sweep" | sed "s/^/$medium sweep: /"

# Writers at once.
mkdir -p "$mnt/writers"
pids=()
for w in 1 2 3; do
    "$probe" "$mnt/writers" write $((w * 1000)) 100 & pids+=($!)
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=$((failed + 1)); done
[ "$failed" = 0 ] || fail "$failed of 3 writers at once failed a write"
left=$(ls -A "$mnt/writers")
[ "$left" = 浏览记录.txt ] || fail "writers at once left: $left"
last=$(cat "$mnt/writers/浏览记录.txt")
[[ "$last" =~ ^[123]099$ ]] || fail "writers at once left the record '$last'"
echo "$medium writers: 3 x 100 writes at once, all written, record $last, no copy left"

# The in-place write cut short.
program=$mnt/inplace
record=$program/浏览记录.txt
mkdir -p "$program/txt"
cp "$exe" "$program/"
for n in $(seq 1 202); do
    if [ "$n" -lt 100 ]; then name="0$n.txt"; else name="$n.txt"; fi
    printf '故事%s' "$n" > "$program/txt/$name"
done
holds() { cmp -s "$record" <(printf '%s' "$1"); }
for call in ftruncate fdatasync; do
    printf 15 > "$record"
    strace -f -qq -o /dev/null -e "trace=$call" -e "inject=$call:delay_enter=2000000" \
        setpriv --reuid=nobody --regid=nogroup --clear-groups "$program/morrowick" > /dev/null 2>&1 &
    tracer=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Morrowick' | head -n1) || fail "no window"
    app=$(pgrep -P "$tracer")
    xdotool mousemove --window "$window" 60 50 click 1
    wait_for 20 eval '! holds 15' || fail "$call: the first story was not recorded"
    xdotool key --window "$window" End
    wait_for 20 holds 202 || fail "$call: the last story was not recorded: '$(cat "$record")'"
    xdotool key --window "$window" Home
    # Once the write of 1 over 202 has begun, it is killed inside a delayed call.
    wait_for 20 eval '! holds 202' || fail "$call: the write of 1 did not begin"
    sleep 0.5
    kill -9 "$app"
    wait "$tracer" 2> /dev/null || true
    state=$(od -An -c "$record" | tr -s ' ')
    if [ "$(head -c1 "$record" | od -An -tx1 | tr -d ' ')" = 00 ]; then
        [ "$("$probe" "$program")" = none ] || fail "$call: a record of$state restores a row"
        outcome="no record a start can read ($state)"
    elif [ "$call" = ftruncate ]; then
        # A kill inside the cut can't find the write finished.
        fail "a kill in the cut left the record$state"
    elif holds 202 || holds 1; then
        outcome="the record $(cat "$record")"
    else
        fail "a kill in $call left the record$state: neither 202 nor 1"
    fi
    [ "$(ls -A "$program")" = "$(printf 'morrowick\ntxt\n浏览记录.txt')" ] || fail "$call: files left: $(ls -A "$program")"
    echo "$medium in place: killed in $call while writing 1 over 202: $outcome"
done
INSIDE

start_x
for medium in exfat ntfs; do
    image=$work/$medium.img
    truncate -s 64M "$image"
    case $medium in
    exfat) mkfs.exfat "$image" > /dev/null ;;
    ntfs) mkntfs -F -Q "$image" > /dev/null 2>&1 ;;
    esac
    unshare -m bash "$work/inside.sh" "$medium" "$image" "$work/$medium" "$exe" "$probe" "$kills" "$here"
done
echo PASS
