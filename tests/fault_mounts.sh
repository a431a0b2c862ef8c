#!/bin/bash
# The real reader in a program folder it can't write: a read-only mount and a
# full small tmpfs, each in a mount namespace of its own, and a record its user
# made read-only in a folder anyone may add files to (run as that user, who
# could rename a new record over it). Choosing a story shows it; the record
# write fails silently and the previous record stays whole; no message appears
# and "退出" still ends the program with 0. And a user's record stays the
# user's after a run as root. Where the machine allows no mount
# namespace, a file size limit of 0 stands in for the full disk and the
# read-only mount is skipped (exit code 77).
# Usage: fault_mounts.sh PATH-TO-EXECUTABLE
set -euo pipefail

exe=$1
. "$(dirname "$0")/xsession.sh"

start_x

# Runs inside the namespace, with the program folder mounted as the case asks.
cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
case=$1 exe=$2 folder=$3
fail() { echo "FAIL ($case): $*" >&2; exit 1; }
case $case in file-size-limit | read-only-record) ;; *) mount --make-rprivate / ;; esac

fill() {
    mkdir -p "$folder/txt"
    cp "$exe" "$folder/"
    printf '\xef\xbb\xbf%s\r\n' "第一个故事" > "$folder/txt/01.txt"
    printf '\xef\xbb\xbf%s\r\n' "第二个故事，一个长长的故事，会在右边的阅读区里显示出来。" > "$folder/txt/02.txt"
    printf '7' > "$folder/浏览记录.txt"
}

mkdir -p "$folder"
run=("$folder/morrowick")
if [ "$case" = file-size-limit ]; then
    fill
    # Writes past the limit fail with EFBIG, as on a full disk, once the signal
    # that would end the program is ignored.
    trap '' XFSZ
    run=(prlimit --fsize=0 "$folder/morrowick")
elif [ "$case" = read-only-record ]; then
    fill
    chmod 777 "$folder"
    chown nobody:nogroup "$folder/浏览记录.txt"
    chmod 444 "$folder/浏览记录.txt"
    run=(setpriv --reuid=nobody --regid=nogroup --clear-groups "$folder/morrowick")
elif [ "$case" = read-only ]; then
    fill
    mount --bind "$folder" "$folder"
    mount -o remount,bind,ro "$folder"
    touch "$folder/probe" 2>/dev/null && fail "the mount is writable"
else
    size=$(( $(stat -c %s "$exe") / 1024 + 1024 ))
    mount -t tmpfs -o "size=${size}k" tmpfs "$folder"
    fill
    dd if=/dev/zero of="$folder/filler" bs=4k 2>/dev/null || true
    printf 'x' > "$folder/probe" 2>/dev/null && [ -s "$folder/probe" ] && fail "the disk is not full"
    rm -f "$folder/probe"
fi
before=$(ls -A "$folder")

"${run[@]}" > /dev/null 2>&1 &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" | head -n1) || fail "no window"
sleep 0.3
import -window "$window" "$folder.before.png"
# The second row of the catalogue.
xdotool mousemove --window "$window" 60 63 click 1
sleep 1
import -window "$window" "$folder.after.png"
changed=$(compare -metric AE "$folder.before.png" "$folder.after.png" null: 2>&1 || true)
[ "${changed%% *}" -gt 500 ] 2>/dev/null || fail "the story was not shown ($changed pixels changed)"
windows=$(xdotool search --onlyvisible --pid "$app" | wc -l)
[ "$windows" -eq 1 ] || fail "$windows windows shown"

xdotool mousemove --window "$window" 759 534 click 1
status=0
timeout 10 tail --pid="$app" -f /dev/null || fail "still running after 退出"
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "exit code $status"

[ "$(cat "$folder/浏览记录.txt")" = 7 ] || fail "record now holds '$(cat "$folder/浏览记录.txt")'"
[ "$(ls -A "$folder")" = "$before" ] || fail "files changed: $(ls -A "$folder")"
echo "$case: story shown ($changed pixels changed), record kept, exit code 0"
INSIDE

# A user's folder and record, and one run as root (an administrator trying the
# reader, a launcher started with sudo): the record stays the user's, with its
# permissions, and the user's next runs go on writing it.
choose_and_quit() { # folder row-y [setpriv arguments...]
    local folder=$1 y=$2 app window
    shift 2
    "$@" "$folder/morrowick" > /dev/null 2>&1 &
    app=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" | head -n1) || fail "no window"
    sleep 0.3
    xdotool mousemove --window "$window" 60 "$y" click 1
    sleep 1
    xdotool mousemove --window "$window" 759 534 click 1
    timeout 10 tail --pid="$app" -f /dev/null || fail "still running after 退出"
}
users_record() {
    local folder=$work/users-record as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    mkdir -p "$folder/txt"
    cp "$exe" "$folder/"
    printf '\xef\xbb\xbf%s\r\n' "第一个故事" > "$folder/txt/01.txt"
    printf '\xef\xbb\xbf%s\r\n' "第二个故事" > "$folder/txt/02.txt"
    printf 12 > "$folder/浏览记录.txt"
    chown -R nobody:nogroup "$folder"
    chmod 600 "$folder/浏览记录.txt"
    choose_and_quit "$folder" 63
    [ "$(cat "$folder/浏览记录.txt")" = 2 ] || fail "root's run left the record '$(cat "$folder/浏览记录.txt")'"
    [ "$(stat -c '%U:%G %a' "$folder/浏览记录.txt")" = "nobody:nogroup 600" ] ||
        fail "root's run made the record $(stat -c '%U:%G %a' "$folder/浏览记录.txt")"
    choose_and_quit "$folder" 50 "${as_user[@]}"
    [ "$(cat "$folder/浏览记录.txt")" = 1 ] || fail "the user's run after root's left '$(cat "$folder/浏览记录.txt")'"
    choose_and_quit "$folder" 63 "${as_user[@]}"
    [ "$(cat "$folder/浏览记录.txt")" = 2 ] || fail "the user's second run left '$(cat "$folder/浏览记录.txt")'"
    [ "$(ls -A "$folder")" = "$(printf 'morrowick\ntxt\n浏览记录.txt')" ] || fail "files left: $(ls -A "$folder")"
    echo "users-record: root, then the user twice: the record stays nobody:nogroup 600 and takes each choice"
}

# The user the read-only record belongs to reaches it through the scratch folder.
chmod 755 "$work"
users_record
bash "$work/inside.sh" read-only-record "$exe" "$work/read-only-record"
if unshare -m true 2>/dev/null; then
    for case in read-only full-disk; do
        unshare -m bash "$work/inside.sh" "$case" "$exe" "$work/$case"
    done
    echo PASS
else
    bash "$work/inside.sh" file-size-limit "$exe" "$work/file-size-limit"
    echo "SKIP: no mount namespaces here, so no read-only mount and no full tmpfs"
    exit 77
fi
