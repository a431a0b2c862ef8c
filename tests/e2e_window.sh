#!/bin/bash
# The real reader under a real X server: it starts from a program folder of its
# own, shows its caption through the window manager, opens a link through the
# desktop's opener, shows and records a story, pastes nothing where there is
# nothing to paste, and exits with 0 after "退出".
# Usage: e2e_window.sh PATH-TO-EXECUTABLE
set -euo pipefail

exe=$1
. "$(dirname "$0")/xsession.sh"

# A program folder of its own, with one story, and no record yet.
mkdir -p "$work/program/txt" "$work/bin"
cp "$exe" "$work/program/"
printf '\xef\xbb\xbf%s\r\n\r\n%s\r\n' "序言" "第一个故事。" > "$work/program/txt/01.txt"

# The desktop's opener, standing in for the browser: it records what it was given.
cat > "$work/bin/xdg-open" <<STANDIN
#!/bin/sh
printf '%s\n' "\$*" >> "$work/opened"
STANDIN
chmod +x "$work/bin/xdg-open"

start_x --window-manager

env PATH="$work/bin:$PATH" "$work/program/morrowick" > "$work/app.log" 2>&1 &
app=$!
pids+=($app)

title="Morrowick软件版1.0.20131113"
window=$(timeout 15 xdotool search --sync --onlyvisible --name "$title" | head -n1) || fail "no window"
name=$(xdotool getwindowname "$window")
[ "$name" = "$title" ] || fail "window manager shows the caption '$name'"
xprop -id "$window" _NET_WM_NAME | grep -qF "\"$title\"" || fail "_NET_WM_NAME is not the caption"
echo "caption: $name"

# "在线版" opens the online edition.
xdotool mousemove --window "$window" 577 534 click 1
wait_for 10 test -s "$work/opened" || fail "no link was opened"
grep -qx "http://[^/]*/Data/Tessavorn/?qq=Tessavorn1.0.20131113" "$work/opened" || fail "opened: $(cat "$work/opened")"
echo "opened: $(cat "$work/opened")"

# A click on the first row of the catalogue shows and records story 1.
xdotool mousemove --window "$window" 60 50 click 1
record="$work/program/浏览记录.txt"
wait_for 10 test -s "$record" || fail "no record written"
[ "$(cat "$record")" = "1" ] || fail "record holds '$(cat "$record")'"
echo "record: $(cat "$record")"

# A paste with nothing to paste does nothing. No program of this X server
# has owned the primary selection or the clipboard yet: a middle click in the
# pane, Ctrl+V and Shift+Insert each paste nothing, and the reader goes on.
xdotool mousemove --window "$window" 500 200 click 1
for paste in "click 2" "key ctrl+v" "key shift+Insert"; do
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" 500 220 $paste
    sleep 0.3
    kill -0 "$app" 2>/dev/null || fail "the reader ended on a paste of nothing ($paste); $(tail -n 40 "$work/app.log")"
done
echo "a paste of nothing: the reader goes on"

# "退出" ends the program with 0.
xdotool mousemove --window "$window" 759 534 click 1
wait_for 10 bash -c "! kill -0 $app 2>/dev/null" || fail "still running after 退出"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "exit code $status; $(tail -n 40 "$work/app.log")"
echo "exit code: $status"
echo "PASS"
