#!/bin/bash
# Both ways of installing the reader, each started under a real X server:
# `cmake --install` into a prefix (program folder lib/morrowick/, launched
# through the desktop entry's command and the bin/ link) and the portable
# archive made by CPack (unpacked, started from its folder). Each shows its
# window, shows a story on a click and writes its reading record beside the
# installed executable. Run as root, the installed files are handed to another
# user who then runs the reader: root ignores permission bits, so only another
# user shows that the program folders stay writable for their owner.
# Usage: install_test.sh CMAKE CPACK BUILD-DIR STORIES-DIR DESKTOP-FILE WEB-HOST
set -euo pipefail

cmake=$1 cpack=$2 build=$3 stories=$4 desktop_source=$5 host=$6
source_dir=$(cd "$(dirname "$0")/.." && pwd)
app_id=com.larkspindle.Morrowick
title="Morrowick软件版1.0.20131113"

. "$(dirname "$0")/xsession.sh"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
hand_over() { [ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$@"; }
mkdir -p "$work/home" "$work/runtime" "$work/elsewhere"
chmod 700 "$work/runtime"
hand_over "$work"

# The files under a folder, one path a line, with the stories left out.
listing() { (cd "$1" && find . -mindepth 1 ! -path './*/txt/*' ! -path './txt/*' | sort); }

# Width and height from a PNG file's header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }

# The same stories, byte for byte, as the source tree's.
same_stories() { diff -r "$stories" "$1" > /dev/null || fail "the stories in $1 differ from the source's"; }

# The licence and the notices, as in the source: the program's own, the index,
# the readings the pinyin table is made from, and Qt's translation the
# program has built in.
same_notices() { # folder-of-LICENSE
    cmp -s "$source_dir/LICENSE" "$1/LICENSE" || fail "$1/LICENSE is not the source's"
    for notice in README.txt pinyin-data.txt qt-translations.txt; do
        cmp -s "$source_dir/LICENSES/$notice" "$1/LICENSES/$notice" || fail "$1/LICENSES/$notice is not the source's"
    done
}

# The prefix install: exactly the expected files, the stories byte for byte, a
# relative launcher link, the desktop entry, its metadata, every icon size and
# the licence with its notices.
prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" || fail "cmake --install failed"
expected_prefix=$(
    printf '%s\n' ./bin ./bin/morrowick ./lib ./lib/morrowick ./lib/morrowick/morrowick ./lib/morrowick/txt \
        ./share ./share/applications "./share/applications/$app_id.desktop" ./share/icons ./share/icons/hicolor \
        ./share/metainfo "./share/metainfo/$app_id.metainfo.xml" \
        ./share/doc ./share/doc/morrowick ./share/doc/morrowick/LICENSE ./share/doc/morrowick/LICENSES \
        ./share/doc/morrowick/LICENSES/README.txt ./share/doc/morrowick/LICENSES/pinyin-data.txt \
        ./share/doc/morrowick/LICENSES/qt-translations.txt
    for size in 16 24 32 48 64 128 256; do
        printf '%s\n' "./share/icons/hicolor/${size}x$size" "./share/icons/hicolor/${size}x$size/apps" \
            "./share/icons/hicolor/${size}x$size/apps/$app_id.png"
    done
)
expected_prefix=$(sort <<< "$expected_prefix")
[ "$(listing "$prefix")" = "$expected_prefix" ] ||
    fail "prefix holds, against the expected: $(diff <(echo "$expected_prefix") <(listing "$prefix") || true)"
# A relative link, so that the prefix can be moved as a whole.
[ "$(readlink "$prefix/bin/morrowick")" = "../lib/morrowick/morrowick" ] ||
    fail "bin/morrowick links to '$(readlink "$prefix/bin/morrowick")'"
same_stories "$prefix/lib/morrowick/txt"
same_notices "$prefix/share/doc/morrowick"
cmp -s "$desktop_source" "$prefix/share/applications/$app_id.desktop" || fail "installed desktop entry differs"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
grep -qF "<url type=\"homepage\">http://$host/</url>" "$metainfo" || fail "metainfo has no homepage on $host"
grep -qF '<release version="1.0.0.0"' "$metainfo" || fail "metainfo has no release 1.0.0.0"
icon=$(sed -n 's/^Icon=//p' "$desktop_source")
for size in 16 24 32 48 64 128 256; do
    file="$prefix/share/icons/hicolor/${size}x$size/apps/$icon.png"
    [ -f "$file" ] || fail "no $size px icon named '$icon'"
    [ "$(png_size "$file")" = "${size}x$size" ] || fail "$file is $(png_size "$file")"
done
hand_over "$prefix"
echo "prefix install: layout as expected"

# The portable archive: one folder with the program, its stories, its icon and
# its licence with the notices.
"$cpack" --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" || fail "cpack failed"
archives=("$work"/package/*.tar.gz)
if [ ${#archives[@]} -ne 1 ] || [ ! -f "${archives[0]}" ]; then fail "cpack made: $(ls "$work/package")"; fi
top=$(basename "${archives[0]}" .tar.gz)
tar tzf "${archives[0]}" | grep -v "^$top/" && fail "archive entries outside $top/"
mkdir "$work/unpacked"
hand_over "$work/unpacked" "$work/package"
"${as_user[@]}" tar xzf "${archives[0]}" -C "$work/unpacked" || fail "unpacking failed"
portable="$work/unpacked/$top"
[ "$(listing "$portable")" = "$(printf '%s\n' ./LICENSE ./LICENSES ./LICENSES/README.txt ./LICENSES/pinyin-data.txt \
    ./LICENSES/qt-translations.txt ./morrowick ./morrowick.png ./txt | sort)" ] ||
    fail "archive holds: $(listing "$portable" | tr '\n' ' ')"
same_stories "$portable/txt"
same_notices "$portable"
echo "archive: $(basename "${archives[0]}") unpacks to one folder"

# Both installed readers under a real X server.
start_x --window-manager

recorded=()
# Starts a command as the installed files' user from an unrelated folder,
# chooses story 1 and ends with "退出"; the record must appear in FOLDER only.
read_story() { # label, program folder, command...
    local label=$1 folder=$2; shift 2
    (cd "$work/elsewhere" && exec env -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" \
        XDG_RUNTIME_DIR="$work/runtime" PATH="$prefix/bin:$PATH" "${as_user[@]}" "$@") \
        > "$work/$label.log" 2>&1 &
    local app=$!
    pids+=("$app")
    local window
    window=$(timeout 15 xdotool search --sync --onlyvisible --pid "$app" --name "$title" | head -n1) ||
        fail "$label: no window; $(cat "$work/$label.log")"
    local caption
    caption=$(xdotool getwindowname "$window")
    [ "$caption" = "$title" ] || fail "$label: caption '$caption'"

    xdotool mousemove --window "$window" 60 50 click 1
    local record="$folder/浏览记录.txt"
    wait_for 10 test -s "$record" || fail "$label: no record beside the executable; $(cat "$work/$label.log")"
    [ "$(cat "$record")" = "1" ] || fail "$label: record holds '$(cat "$record")'"
    recorded+=("$record")
    local stray
    stray=$(find "$work" -name '浏览记录.txt' | grep -vxF -f <(printf '%s\n' "${recorded[@]}") || true)
    [ -z "$stray" ] || fail "$label: a record elsewhere: $stray"

    xdotool mousemove --window "$window" 759 534 click 1
    wait_for 10 bash -c "! kill -0 $app 2>/dev/null" || fail "$label: still running after 退出"
    local status=0
    wait "$app" || status=$?
    [ "$status" -eq 0 ] || fail "$label: exit code $status; $(tail -n 40 "$work/$label.log")"
    echo "$label: window '$title', story 1 recorded in $record"
}

# The desktop entry's own command, found through the launcher link on PATH.
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/$app_id.desktop")
[ "$(PATH="$prefix/bin:$PATH"; type -P "${exec_line%% *}")" = "$prefix/bin/morrowick" ] ||
    fail "Exec=$exec_line does not reach the launcher"
# shellcheck disable=SC2086 # the command line is split into words as the desktop splits it
read_story prefix "$prefix/lib/morrowick" $exec_line
read_story portable "$portable" "$portable/morrowick"
echo "PASS"
