#!/bin/bash
# Closing the reader while its speech service hangs: a service that takes the
# connection and never answers, F5 pressed so that the reader connects to it,
# then the window closed at once. The process ends within a second of the
# window going (three for a sanitized build), with 0, whatever the service does.
# Usage: speech_hang.sh PATH-TO-EXECUTABLE
set -euo pipefail

exe=$1
. "$(dirname "$0")/xsession.sh"

mkdir -p "$work/program/txt" "$work/home" "$work/run"
chmod 700 "$work/run"
cp "$exe" "$work/program/"
printf '\xef\xbb\xbf%s\r\n' "第一句。第二句。" > "$work/program/txt/01.txt"

python3 "$(dirname "$0")/mute_speech_service.py" "$work/speechd.sock" > /dev/null 2>&1 &
pids+=($!)
wait_for 10 test -S "$work/speechd.sock" || fail "no socket"

start_x --window-manager
env HOME="$work/home" XDG_RUNTIME_DIR="$work/run" SPEECHD_ADDRESS="unix_socket:$work/speechd.sock" \
    QT_LOGGING_RULES="morrowick.speech=true" "$work/program/morrowick" > "$work/out" 2> "$work/log" &
app=$!
pids+=($app)
title="Morrowick软件版1.0.20131113"
window=$(timeout 15 xdotool search --sync --onlyvisible --name "$title" | head -n1) || fail "no window"
xdotool windowactivate --sync "$window"

# Story 1, then F5: the reader connects to the service, which never answers.
xdotool mousemove --window "$window" 60 50 click 1
wait_for 10 test -s "$work/program/浏览记录.txt" || fail "story 1 not shown"
xdotool key F5
wait_for 10 grep -q "speech engine made" "$work/log" || fail "F5 made no speech engine: $(cat "$work/log")"
sleep 0.5

xdotool key --clearmodifiers alt+F4
closing=$(date +%s%N)
wait_for 10 bash -c "! xdotool search --onlyvisible --name '$title' > /dev/null" || fail "the window did not close"
closed=$(date +%s%N)
wait_for 20 bash -c "! kill -0 $app 2>/dev/null" || fail "still running 20 s after the window was closed"
ended=$(date +%s%N)
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "exit code $status; $(tail -n 20 "$work/log")"
window_ms=$(((closed - closing) / 1000000))
after_ms=$(((ended - closed) / 1000000))
echo "window gone ${window_ms} ms after alt+F4, process ${after_ms} ms after that;" \
    "$(grep -E 'did not let go|engine closed' "$work/log" || true)"
# A sanitized build takes its allocations' stacks whole in this test and checks
# for leaks as it ends, which takes a second or two more of its own.
limit=1000
if nm -D "$exe" 2> /dev/null | grep __asan_init > /dev/null; then limit=3000; fi
[ "$after_ms" -le "$limit" ] || fail "the process lived ${after_ms} ms after its window closed"
echo "PASS"
