#!/bin/bash
# The Windows speech engine's tests against fakes of the system's voice
# interfaces: cross-built with scripts/build-windows --tests and run under Wine.
# Without the cross-built Qt or Wine it says so and reports itself skipped.
# Usage: windows_sapi.sh SOURCE-DIR BUILD-DIR
# The tests are built into BUILD-DIR/windows-tests/.
set -euo pipefail

src=$1 build=$2
. "$src/tests/windows_build.sh"
skip_without_wine

work=$(mktemp -d)
trap 'WINEPREFIX=$work/wine wineserver -k 2> /dev/null || true; rm -rf "$work"' EXIT

out=$build/windows-tests
echo "building the Windows tests into $out (Qt from $qt)"
"$build_windows" --tests --build-dir "$out" > "$work/build.log" 2>&1 || {
    tail -n 30 "$work/build.log"
    echo "FAIL: the Windows tests did not build"
    exit 1
}
tests=$(cat "$out/tests-folder.txt")

export WINEPREFIX=$work/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
DISPLAY='' wineboot -i > "$work/wineboot.log" 2>&1 || {
    tail -n 20 "$work/wineboot.log"
    echo "FAIL: wineboot failed"
    exit 1
}
# A console program: no window server needed.
status=0
(cd "$tests" && DISPLAY='' timeout 300 wine ./tst_sapiengine.exe) 2>&1 |
    tr -d '\r' || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: tst_sapiengine.exe exited with $status"; exit 1; }
echo "PASS"
