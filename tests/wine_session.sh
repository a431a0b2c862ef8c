# Shared by the tests of the Windows reader under Wine, sourced after
# xsession.sh: Wine's environment with a Chinese locale, a fresh prefix of the
# test's own, one Wine server on an X server with a window manager, and the
# reader driven there by its window: started from a program folder, clicked,
# keyed, photographed into $shots and closed with 退出.

title="Morrowick软件版1.0.20131113"

locale -a | grep -qix 'zh_CN.utf8' || fail "the zh_CN.UTF-8 locale is missing (scripts/build-windows makes it)"
export WINEPREFIX=$work/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
stop_wine() {
    wineserver -k 2> /dev/null || true
    cleanup
}
trap stop_wine EXIT

# A fresh Wine prefix, made without a display so that no set-up window shows;
# with --pulse, its sound goes to PulseAudio alone (where PULSE_SERVER says).
make_prefix() { # [--pulse]
    DISPLAY='' wineboot -i > "$work/wineboot.log" 2>&1 || fail "wineboot failed: $(tail -n 20 "$work/wineboot.log")"
    if [ "${1:-}" = --pulse ]; then
        DISPLAY='' wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f > /dev/null 2>&1 ||
            fail "cannot set Wine's audio driver"
    fi
    wineserver -w
}

# One Wine server for everything after. Wine's desktop process lives as long as
# the server and knows only the display it was started with: the X server first.
start_wine() {
    start_x --window-manager
    wineserver -p || fail "cannot start a Wine server"
}

app='' window=''
find_window() {
    window=$(xdotool search --onlyvisible --name "^$title\$" 2> /dev/null | head -n1) && [ -n "$window" ]
}
# Starts the reader from a program folder and waits for its window; what it
# writes goes to $work/app.log. The first start in a new prefix can be slow;
# one that shows nothing is tried once more.
start_reader() { # folder
    local folder=$1 attempt
    for attempt in 1 2; do
        (cd "$folder" && exec wine "$folder/Project1.exe") > "$work/app.log" 2>&1 &
        app=$!
        pids+=("$app")
        # Polled: a search fails outright when a window it looks at goes away
        # meanwhile, as Wine's short-lived start-up windows do.
        if wait_for 60 find_window; then
            sleep 1 # let the first paint finish
            return 0
        fi
        kill "$app" 2> /dev/null || true
        wait "$app" 2> /dev/null || true
        [ "$attempt" = 1 ] && echo "note: no window within 60 s on this start; trying once more"
    done
    fail "no window with the caption $title; $(tail -n 20 "$work/app.log")"
}

click() { # x y, in the window
    xdotool mousemove --window "$window" "$1" "$2" click 1
    # Away from the controls, so no hover lights up what is photographed.
    sleep 0.3
    xdotool mousemove --window "$window" 400 560
    sleep 0.7
}
key() {
    xdotool key --window "$window" "$@"
    sleep 0.7
}

shoot() { # name
    import -window "$window" "$shots/$1.png"
}

# 退出, then the reader's end within 20 s with exit code 0.
quit_reader() {
    xdotool mousemove --window "$window" 759 534 click 1 # 退出
    local status=0
    timeout 20 bash -c "while kill -0 $app 2>/dev/null; do sleep 0.1; done" || fail "still running after 退出"
    wait "$app" || status=$?
    [ "$status" -eq 0 ] || fail "exit code $status after 退出; $(tail -n 20 "$work/app.log")"
}
