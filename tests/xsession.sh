# Shared by the tests of the real program, sourced after `set -euo pipefail`:
# a scratch folder $work removed at exit with every process listed in $pids,
# fail and wait_for, and start_x, which starts an X server of the test's own
# (and a window manager if asked) and exports its DISPLAY.

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

wait_for() { # seconds, command...
    local limit=$1
    shift
    for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
    return 1
}

start_x() { # [--window-manager]
    # Xvfb picks a free display itself and tells which one, so tests never collide.
    exec 3> "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
    pids+=($!)
    wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$work/display")"
    if [ "${1:-}" = --window-manager ]; then
        openbox > /dev/null 2>&1 &
        pids+=($!)
        sleep 0.5
    fi
}
