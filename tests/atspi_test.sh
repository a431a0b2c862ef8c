#!/bin/bash
# Runs atspi_test.py against the real reader under Xvfb, with a session bus of
# its own and the accessibility bus on it, as a desktop with a screen reader has.
# Usage: atspi_test.sh PATH-TO-EXECUTABLE STORIES-DIR UNIT1.UI WEB-HOST READS-ALOUD(ON/OFF)
set -euo pipefail

exe=$1 stories=$2 form=$3 host=$4 reads_aloud=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$(dirname "$0")/xsession.sh"

# A program folder of its own, with every story and no record yet.
mkdir -p "$work/program"
cp "$exe" "$work/program/"
cp -r "$stories" "$work/program/txt"

start_x --window-manager

# Debian's own python3, which has the pyatspi bindings.
dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately > /dev/null 2>&1 &
    launcher=$!
    trap "kill $launcher 2>/dev/null" EXIT
    /usr/bin/python3 "$@"
 ' atspi "$here/atspi_test.py" "$work/program" "$form" "$host" "$reads_aloud"
