#!/bin/bash
# Start-up of the Windows reader under Wine, against a bare Qt window built with
# the same cross-built Qt (the catalogue's rows in a list of the reader's font,
# in a window of the reader's size): from the launch to the first mapped window,
# the two alternated, on an X server with a window manager and a Chinese locale.
# Prints the medians side by side, warm (one Wine server kept running) and cold
# (a new Wine server for each start).
# Usage: wine_startup.sh SOURCE-DIR BUILD-DIR [RUNS]
# Builds into BUILD-DIR/windows/ through scripts/build-windows, as the Wine test does.
set -euo pipefail

src=$1 build=$2 runs=${3:-11}
build_windows=$src/scripts/build-windows
qt=$("$build_windows" --qt-prefix) || {
    echo "No cross-built Qt in $qt: run $build_windows (as root) first." >&2
    exit 1
}

. "$src/tests/xsession.sh"

title="Morrowick软件版1.0.20131113"
windows=$build/windows

echo "building the reader and the bare window into $windows (Qt from $qt)"
"$build_windows" --reader-only --bare-window --build-dir "$windows" > "$work/build.log" 2>&1 ||
    fail "the Windows build failed: $(tail -n 30 "$work/build.log")"
reader=$work/reader
cp -r "$(cat "$windows/portable-folder.txt")" "$reader"
bare=$windows/barewindow

export WINEPREFIX=$work/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
stop_server() { wineserver -k 2> /dev/null || true; wineserver -w; }
trap 'stop_server; cleanup' EXIT
start_x --window-manager
DISPLAY='' wineboot -i > "$work/wineboot.log" 2>&1 || fail "wineboot failed"
wineserver -w

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Milliseconds from the launch to a mapped window with the caption; the program
# is ended once it is seen.
launch() { # folder exe caption
    local start app elapsed
    start=$(now_ms)
    (cd "$1" && exec wine "$1/$2") > /dev/null 2>&1 &
    app=$!
    until xdotool search --onlyvisible --name "^$3\$" > /dev/null 2>&1; do
        [ $(($(now_ms) - start)) -lt 60000 ] || { kill "$app"; fail "no window from $2 within 60 s"; }
        sleep 0.005
    done
    elapsed=$(($(now_ms) - start))
    kill "$app"
    wait "$app" 2> /dev/null || true
    # Until the window is gone, the next search would find it.
    while xdotool search --onlyvisible --name "^$3\$" > /dev/null 2>&1; do sleep 0.05; done
    echo "$elapsed"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

# The first start in a new prefix sets Wine up; it is shown, not counted.
echo "first start in the new prefix: reader $(launch "$reader" Project1.exe "$title") ms"

stop_server
for mode in warm cold; do
    [ "$mode" = warm ] && wineserver -p
    : > "$work/reader-$mode"
    : > "$work/bare-$mode"
    for _ in $(seq "$runs"); do
        [ "$mode" = cold ] && stop_server
        launch "$reader" Project1.exe "$title" >> "$work/reader-$mode"
        [ "$mode" = cold ] && stop_server
        launch "$bare" barewindow.exe barewindow >> "$work/bare-$mode"
    done
    stop_server
done

echo
echo "Start-up under Wine to the first mapped window, median of $runs alternated starts (ms)"
printf '%-34s %8s %12s %10s\n' "" reader "bare window" difference
for mode in warm cold; do
    r=$(median < "$work/reader-$mode")
    b=$(median < "$work/bare-$mode")
    case $mode in
    warm) label="warm (one Wine server throughout)" ;;
    cold) label="cold (a new Wine server each)" ;;
    esac
    printf '%-34s %8d %12d %+10d\n' "$label" "$r" "$b" $((r - b))
done
for mode in warm cold; do
    echo "$mode, each start: reader $(tr '\n' ' ' < "$work/reader-$mode")| bare $(tr '\n' ' ' < "$work/bare-$mode")"
done
