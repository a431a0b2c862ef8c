#!/bin/bash
# The real reader started as a user would from program folders whose path Qt
# can't give as text: a folder named in GBK (as a Windows zip unpacks), and one
# more than 4 KB deep, started by a relative path from a folder on the way.
# Each shows a story and writes its record in its own folder only: never in the
# folder it was started from, never in the file system's root. Where the
# executable's folder can't be found at all (no /proc), nothing is read or
# written anywhere.
# Usage: program_folder.sh PATH-TO-EXECUTABLE [sanitized]
set -euo pipefail

exe=$1 sanitized=${2:-}
. "$(dirname "$0")/xsession.sh"
start_x --window-manager

root_record="/浏览记录.txt"
[ -e "$root_record" ] && root_before=$(stat -c %Y "$root_record") || root_before=none

# Lays out a program folder (the current folder) with the reader and story 1.
lay_out() {
    cp "$exe" ./morrowick
    mkdir -p txt
    printf '\xef\xbb\xbf%s\r\n\r\n%s\r\n' "序言" "第一个故事。" > txt/01.txt
}

# Starts the reader with the given command line in the current folder, clicks
# the first row, waits, and ends it with 退出.
run_and_choose() {
    "$@" > "$work/app.log" 2>&1 &
    local app=$!
    pids+=($app)
    local window
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" | head -n1) || fail "no window: $(cat "$work/app.log")"
    xdotool mousemove --window "$window" 60 50 click 1
    sleep 1
    xdotool mousemove --window "$window" 759 534 click 1
    timeout 10 tail --pid="$app" -f /dev/null || fail "still running after 退出"
    wait "$app" || fail "exit code $?"
}

# A folder named in GBK ("故事"), started by its absolute path from elsewhere.
gbk=$work/$(printf '\xb9\xca\xca\xc2')
mkdir -p "$gbk" "$work/elsewhere"
(cd "$gbk" && lay_out)
(cd "$work/elsewhere" && run_and_choose "$gbk/morrowick")
[ "$(cat "$gbk/浏览记录.txt" 2>/dev/null)" = 1 ] || fail "GBK folder: no record of story 1 beside the reader"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "GBK folder: files written where it was started: $(ls -A "$work/elsewhere")"
echo "GBK-named folder: story shown and recorded beside the reader"

# A folder 30 levels of 200 bytes deep (6 KB), entered one level at a time, and
# the reader started from level 15 by the relative path of the rest.
(
    cd "$work"
    name=$(printf 'd%.0s' $(seq 200))
    for level in $(seq 30); do
        mkdir "$name$level" && cd "$name$level"
        [ "$level" -eq 15 ] && pwd -P > "$work/middle-marker" || true
    done
    lay_out
    [ "$(pwd -P | wc -c)" -gt 4096 ] || fail "the deep folder is only $(pwd -P | wc -c) bytes deep"
    relative=
    for level in $(seq 16 30); do relative="$relative$name$level/"; done
    for _ in $(seq 15); do cd ..; done
    run_and_choose "./${relative}morrowick"
    [ ! -e "浏览记录.txt" ] || fail "deep folder: the record was written where the reader was started"
    cd "$relative"
    [ "$(cat 浏览记录.txt 2>/dev/null)" = 1 ] || fail "deep folder: no record of story 1 beside the reader"
)
echo "folder over 4 KB deep: story shown and recorded beside the reader"

# No /proc: the executable's folder can't be verified, so the reader reads and
# writes nothing, wherever it is started from.
if [ -n "$sanitized" ]; then
    echo "SKIP the case without /proc: the sanitizer runtime needs /proc"
elif ! unshare -m true 2>/dev/null; then
    echo "SKIP the case without /proc: no mount namespaces here"
else
    mkdir -p "$work/noproc/program" "$work/noproc/start"
    (cd "$work/noproc/program" && lay_out)
    cat > "$work/noproc/inside.sh" <<'INSIDE'
set -euo pipefail
mount --make-rprivate /
mount -t tmpfs none /proc
cd "$1/start"
exec "$1/program/morrowick"
INSIDE
    (cd "$work/noproc/start" && run_and_choose unshare -m bash "$work/noproc/inside.sh" "$work/noproc")
    [ ! -e "$work/noproc/program/浏览记录.txt" ] || fail "no /proc: a record was written beside the reader"
    [ -z "$(ls -A "$work/noproc/start")" ] || fail "no /proc: files written where it was started"
    echo "no /proc: nothing read, nothing written"
fi

[ -e "$root_record" ] && root_after=$(stat -c %Y "$root_record") || root_after=none
[ "$root_before" = "$root_after" ] || fail "a record was written in the file system's root"
echo PASS
