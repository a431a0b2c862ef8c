#!/bin/bash
# Where the real reader's window appears under a real window manager: its whole
# frame, title bar included, centred on the desktop, never left of or above the
# desktop's top-left corner, at 1× and at 1.5× scale (where the framed window is
# taller than the 1280×800 desktop). It must appear there, not move there later.
# A window manager that tells frame extents larger than the screen (fakewm)
# does not put it off the desktop.
# Usage: placement.sh PATH-TO-EXECUTABLE PATH-TO-FAKEWM
set -euo pipefail

exe=$1 fakewm=$2
. "$(dirname "$0")/xsession.sh"

mkdir -p "$work/program/txt"
cp "$exe" "$work/program/"

start_x --window-manager
read -r desk_w desk_h < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')

# The frame's rectangle "x y w h": the client's place and size from xwininfo,
# widened by the frame extents the window manager has set.
frame_of() {
    local info extents l r t b x y w h
    info=$(xwininfo -id "$1")
    x=$(awk '/Absolute upper-left X/ { print $NF }' <<< "$info")
    y=$(awk '/Absolute upper-left Y/ { print $NF }' <<< "$info")
    w=$(awk '/Width:/ { print $NF }' <<< "$info")
    h=$(awk '/Height:/ { print $NF }' <<< "$info")
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
    [ -n "$extents" ] || return 1
    read -r l r t b <<< "$extents"
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

for scale in 1 1.5; do
    QT_SCALE_FACTOR=$scale "$work/program/morrowick" > "$work/app.log" 2>&1 &
    app=$!
    pids+=($app)
    window=$(timeout 15 xdotool search --sync --onlyvisible --pid "$app" | head -n1) || fail "$scale×: no window"
    # Sampled from the moment the window is visible: every sample is the final place.
    samples=()
    for _ in $(seq 20); do
        samples+=("$(frame_of "$window" || echo "no frame extents")")
        sleep 0.02
    done
    frame=${samples[-1]}
    read -r fx fy fw fh <<< "$frame"
    for s in "${samples[@]}"; do
        [ "$s" = "$frame" ] || fail "$scale×: the window moved after it appeared: $s, then $frame"
    done

    # Centred where it fits, else at the desktop's edge; one pixel of rounding allowed.
    want_x=$(( (desk_w - fw) / 2 )); [ "$want_x" -ge 0 ] || want_x=0
    want_y=$(( (desk_h - fh) / 2 )); [ "$want_y" -ge 0 ] || want_y=0
    [ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] || fail "$scale×: frame at $fx,$fy is off the desktop's top-left"
    [ $((fx - want_x)) -le 1 ] && [ $((want_x - fx)) -le 1 ] || fail "$scale×: frame x $fx, centred is $want_x"
    [ $((fy - want_y)) -le 1 ] && [ $((want_y - fy)) -le 1 ] || fail "$scale×: frame y $fy, centred is $want_y"
    echo "$scale×: frame ${fw}×${fh} at $fx,$fy on a ${desk_w}×${desk_h} desktop"

    kill "$app"
    wait "$app" 2>/dev/null || true
done

# A window manager that tells a frame no window manager draws: the window
# still appears whole on the desktop.
start_x
read -r desk_w desk_h < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
for extents in "5000 5000 5000 5000" "0x7fffffff 0x7fffffff 0x7fffffff 0x7fffffff" "0xffffffff 0 0xffffffff 0"; do
    # shellcheck disable=SC2086
    "$fakewm" $extents > "$work/fakewm.out" 2>&1 &
    wm=$!
    pids+=($wm)
    wait_for 10 grep -q ready "$work/fakewm.out" || fail "the window manager did not start: $(cat "$work/fakewm.out")"
    "$work/program/morrowick" > "$work/app.log" 2>&1 &
    app=$!
    pids+=($app)
    window=$(timeout 15 xdotool search --sync --onlyvisible --pid "$app" | head -n1) || fail "extents $extents: no window"
    sleep 0.3
    kill -0 "$app" 2>/dev/null || fail "extents $extents: the reader ended; $(tail -n 20 "$work/app.log")"
    info=$(xwininfo -id "$window")
    x=$(awk '/Absolute upper-left X/ { print $NF }' <<< "$info")
    y=$(awk '/Absolute upper-left Y/ { print $NF }' <<< "$info")
    w=$(awk '/Width:/ { print $NF }' <<< "$info")
    h=$(awk '/Height:/ { print $NF }' <<< "$info")
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$desk_w" ] && [ $((y + h)) -le "$desk_h" ] ||
        fail "extents $extents: the window is at $x,$y, ${w}×${h}, on a ${desk_w}×${desk_h} desktop"
    echo "extents $extents: window ${w}×${h} at $x,$y, on the desktop"
    kill "$app" "$wm"
    wait "$app" "$wm" 2>/dev/null || true
done
echo PASS
