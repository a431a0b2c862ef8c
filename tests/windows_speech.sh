#!/bin/bash
# Reading aloud in the Windows reader, heard: the portable folder's
# Project1.exe runs under Wine on an X server with a window manager, and
# Wine's sound goes through its PulseAudio driver to a server of the test's own
# whose sink discards it; the test records that sink from start to end, so it
# knows when there was sound. First espeak-ng's own Mandarin recording of a
# sentence, played by a small waveOut program, shows that what Wine plays is
# heard and how long it lasts. Then, with a few stories of its own in the
# folder's txt/, driven by real keys and clicks:
#   1. F5 on a one-sentence story: sound within a few seconds, as long as
#      espeak-ng's own Mandarin recording of the sentence on this machine;
#   2. F5 on a short story: the sentence being read is highlighted and the
#      highlight moves on; F6 silences it, F6 goes on, F7 silences it;
#   3. choosing another story while one is read silences it;
#   4. 退出 while a long story is read: exit code 0, and no sound after;
#   5. copies of the folder without the voice's data, and with its Mandarin
#      dictionary cut short: 朗读 is refused with a reason, the pane's menu
#      shows its entries disabled and the reason, and nothing is heard.
# What reading aloud does is read from the reader's speech log (on standard
# error, which Wine passes on).
#
# It reports itself skipped without the cross-built Qt or without Wine.
# Usage: windows_speech.sh SOURCE-DIR BUILD-DIR
# The Windows build goes to BUILD-DIR/windows-speech/, the screenshots to
# BUILD-DIR/windows-speech/screenshots/.
set -euo pipefail

src=$1 build=$2
. "$src/tests/windows_build.sh"
skip_without_wine
missing=
for tool in Xvfb openbox xdotool import convert python3 pulseaudio pactl parec espeak-ng x86_64-w64-mingw32-gcc-posix; do
    command -v "$tool" > /dev/null || missing="$missing $tool"
done
if [ -n "$missing" ]; then
    echo "FAIL: this test needs$missing; install them with scripts/setup-debian (as root)" >&2
    exit 1
fi

. "$src/tests/xsession.sh"
. "$src/tests/reading_aloud.sh"

windows=$build/windows-speech
shots=$windows/screenshots
mkdir -p "$shots"
rm -f "$shots"/*.png

# The speed the reader's espeak-ng voice speaks at, in words a minute (the
# library's normal speed, which the engine sets), and so the speed of the
# recording it is measured against.
espeak_rate=175

# --- The build --------------------------------------------------------------

echo "building the Windows reader into $windows (Qt from $qt)"
started=$SECONDS
"$build_windows" --reader-only --build-dir "$windows" > "$work/build.log" 2>&1 ||
    fail "the Windows build failed: $(tail -n 30 "$work/build.log")"
portable=$(cat "$windows/portable-folder.txt")
echo "built in $((SECONDS - started)) s"
started=$SECONDS

# The portable folder as a user unpacks it, with the stories of the test's
# own in place of the first three.
program=$work/program
cp -r "$portable" "$program"
rm -f "$program/浏览记录.txt"
write_stories "$program/txt"

# --- Wine's sound, recorded ---------------------------------------------------

. "$src/tests/wine_session.sh"

start_sound
make_prefix --pulse
start_wine
echo "ok   Wine prefix with its sound on PulseAudio ($PULSE_SERVER)"

# The sentence the reader is to say, as espeak-ng's Mandarin voice says it on
# this machine, played under Wine with waveOut: heard, and as long as it is.
espeak-ng -v cmn -s "$espeak_rate" -w "$work/reference.wav" "$sentence"
reference=$(sound 0 1000 "$work/reference.wav" | span)
x86_64-w64-mingw32-gcc-posix -O2 -static -o "$work/waveplay.exe" "$src/tests/waveplay.c" -lwinmm ||
    fail "cannot build the program that plays a recording under Wine"
from=$(now)
wine "$work/waveplay.exe" "$work/reference.wav" > "$work/waveplay.log" 2>&1 ||
    fail "playing a recording under Wine failed: $(cat "$work/waveplay.log")"
sleep 0.5
played=$(sound "$from" "$(now)")
played_length=$(span <<< "$played")
echo "espeak-ng -v cmn -s $espeak_rate says the sentence in ${reference} s; played under Wine:" \
    "${played_length} s of sound from $(plus "${played%% *}" "-$from") s after the player's start"
# Measured here: within 0.01 s of it, except for the first sound after Wine's
# server starts, which gaps where the sound ran dry made up to 0.26 s (5 %)
# longer on a busy machine.
python3 -c "import sys; p, r = map(float, sys.argv[1:]); sys.exit(0 if r - 0.1 <= p <= r * 1.1 else 1)" \
    "$played_length" "$reference" || fail "a recording played under Wine was heard as: ${played:-silence}"
echo "ok   what Wine plays is heard, as long as it is"

# --- The reader ---------------------------------------------------------------

# Qt under Wine logs to standard error when forced to; Wine hands Unix
# variables named QT_* to Windows programs only under the prefix WINE.
export WINEQT_LOGGING_RULES="morrowick.speech=true" WINEQT_FORCE_STDERR_LOGGING=1

# The speech log of the reader's current start, and lines of it from a count of
# lines on: each pattern matches a whole line. Qt writes it in the ANSI code
# page, 936 here.
speech_log() { iconv -c -f GB18030 -t UTF-8 "$work/app.log" | tr -d '\r' | sed -n 's/^morrowick\.speech: //p'; }
log_lines() { speech_log | wc -l; }
# grep reads all of its input: under pipefail, an early exit would fail the pipe.
logged_since() { speech_log | tail -n "+$(($1 + 1))" | grep -E -- "^($2)\$" > /dev/null; }
logged() { logged_since 0 "$1"; }
times_logged() { speech_log | grep -cE -- "^($1)\$" || true; }

# A click on a story's row in the catalogue; it is shown once it is recorded.
choose() { # folder row
    click 60 $((45 + 17 * ($2 - 1)))
    wait_for 10 test "$(cat "$1/浏览记录.txt" 2> /dev/null)" = "$2" || fail "story $2 not shown"
}
# The pane's menu, opened with a right click; its reading-aloud entries are logged.
open_menu() {
    xdotool mousemove --window "$window" 500 300 click 3
    sleep 0.5
}
close_menu() {
    xdotool key Escape
    xdotool mousemove --window "$window" 400 560
    sleep 0.5
}
# Seconds from a time to the end of the last sound after it (negative when
# the sound ended before it), in the recording up to now.
sound_after() { # time
    sound "$(plus "$1" -1)" "$(now)" | tail -n 1 | awk -v t="$1" '{ printf "%.2f", $2 - t }'
}
# Waits for sound from a time on, up to the seconds given.
heard_since() { # from seconds
    local end
    end=$(plus "$(now)" "$2")
    while [ -z "$(sound "$1" "$(now)")" ]; do
        python3 -c "import sys; sys.exit(float(sys.argv[1]) >= float(sys.argv[2]))" "$(now)" "$end" || return 1
        sleep 0.2
    done
}
# The story pane on a screenshot of the window.
pane_crop=560x440+215+40
highlight() { sentence_highlight "$shots/$1.png" "$pane_crop"; } # shot

start_reader "$program"
choose "$program" 1

# 1. One sentence, measured against espeak-ng's own recording of it.
since=$(log_lines)
from=$(now)
key F5
wait_for 5 logged_since "$since" 'state: reading.*' || fail "F5 did not start reading aloud: $(speech_log)"
wait_for 30 logged_since "$since" 'state: idle \(the end of the text\)' || fail "one: not read to its end: $(speech_log)"
sleep 0.5
spoken_sound=$(sound "$from" "$(now)")
[ -n "$spoken_sound" ] || fail "one: read to its end without a sound: $(speech_log)"
delay=$(plus "${spoken_sound%% *}" "-$from")
spoken=$(span <<< "$spoken_sound")
length=$(python3 -c 'import sys; print(len(sys.argv[1].encode("utf-16-le")) // 2)' "$sentence")
logged "sentence 1 of 1 begun: start 0, length $length" || fail "one: $(speech_log)"
[ "$(times_logged 'utterance [0-9]+ finished')" -eq 1 ] || fail "one: utterances: $(speech_log)"
echo "one: $(speech_log | grep -E '^(engine|voice|sound device|utterance [0-9]+:) ' | paste -sd ';' -)"
echo "one: ${spoken} s of sound from ${delay} s after F5; espeak-ng -v cmn -s $espeak_rate: ${reference} s"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= 5 else 1)" "$delay" ||
    fail "one: the first sound came ${delay} s after F5"
# The reader plays what the same espeak-ng makes of the sentence: measured
# here 0.998-1.0 of the recording's length. The way through Wine never
# shortened a sound, and lengthened the first after its server started by up
# to 5 % (above); a speed other than the recording's shows as more than that.
python3 -c "import sys; s, r = map(float, sys.argv[1:]); sys.exit(0 if 0.95 <= s / r <= 1.1 else 1)" \
    "$spoken" "$reference" || fail "one: the sound does not match the Mandarin voice's"
echo "ok   F5 on one sentence: heard, as long as espeak-ng's Mandarin voice says it"

# 2. A short story: the highlight follows the sentences; F6, F6, F7.
choose "$program" 2
since=$(log_lines)
key F5
wait_for 10 logged_since "$since" 'sentence 1 of 6 begun: .*' || fail "story: not reading: $(speech_log)"
sleep 0.5
shoot first-sentence
wait_for 30 logged_since "$since" 'sentence 2 of 6 begun: .*' || fail "story: no second sentence: $(speech_log)"
sleep 1
shoot reading
paused=$(now)
key F6
wait_for 5 logged_since "$since" 'state: paused' || fail "story: not paused: $(speech_log)"
sleep 1
after_pause=$(sound_after "$paused")
read -r first_top _ < <(highlight first-sentence) || fail "story: no highlight on the first sentence ($shots)"
read -r second_top _ < <(highlight reading) || fail "story: no highlight on the second sentence ($shots)"
[ "$second_top" -gt "$first_top" ] || fail "story: the highlight did not move down ($first_top -> $second_top)"
open_menu
wait_for 5 logged_since "$since" 'menu: 朗读 off, 暂停 off, 继续 on, 停止朗读 on' ||
    fail "story: paused, the menu: $(speech_log | grep '^menu' | tail -n 1)"
close_menu
sleep 1
resumed=$(now)
key F6
wait_for 5 logged_since "$since" 'state: reading' || fail "story: F6 did not go on: $(speech_log)"
sleep 1.5
stopped=$(now)
key F7
wait_for 5 logged_since "$since" 'state: idle \(stopped by the user\)' || fail "story: F7: $(speech_log)"
sleep 1.5
shoot stopped
[ -z "$(highlight stopped)" ] || fail "story: the highlight stayed after F7 (see $shots/stopped.png)"
after_stop=$(sound_after "$stopped")
[ -n "$(sound "$(plus "$paused" -1)" "$paused")" ] || fail "story: silent before F6"
silent "$(plus "$paused" 0.5)" "$resumed" ||
    fail "story: sound after F6 at $paused s: $(sound "$paused" "$resumed")"
[ -n "$(sound "$resumed" "$stopped")" ] || fail "story: silent after the second F6"
after_resume=$(sound "$resumed" "$stopped" | head -n 1 | cut -d' ' -f1)
silent "$(plus "$stopped" 0.5)" "$(now)" || fail "story: sound after F7 at $stopped s: $(sound "$stopped" "$(now)")"
echo "story: highlighted at ${first_top} px then ${second_top} px (see $shots/reading.png);" \
    "F6 at ${paused} s: sound until ${after_pause} s after it, silent to the next F6;" \
    "sound again $(plus "$after_resume" "-$resumed") s after that; F7: sound until ${after_stop} s after it"
echo "ok   the highlight moves on; F6 silences, F6 goes on, F7 silences"

# 3. Another story chosen while one is read.
since=$(log_lines)
from=$(now)
key F5
heard_since "$from" 10 || fail "choosing: F5 again, nothing heard: $(speech_log)"
sleep 0.5
changed=$(now)
choose "$program" 3
wait_for 5 logged_since "$since" 'state: idle \(the text changed\)' || fail "choosing: $(speech_log)"
sleep 1.5
silent "$(plus "$changed" 0.5)" "$(now)" ||
    fail "choosing: sound after another story was chosen at $changed s: $(sound "$changed" "$(now)")"
echo "ok   choosing another story silences the reading: sound until $(sound_after "$changed") s after the click"

# 4. 退出 while a long story is read.
since=$(log_lines)
key F5
wait_for 10 logged_since "$since" 'sentence 2 of 200 begun: .*' || fail "long: not reading: $(speech_log | tail -n 5)"
sleep 0.5
closing=$(now)
quit_reader
sleep 2
[ -n "$(sound "$(plus "$closing" -0.5)" "$closing")" ] || fail "long: silent before 退出"
silent "$(plus "$closing" 0.5)" "$(now)" || fail "long: sound after 退出 at $closing s: $(sound "$closing" "$(now)")"
last_sound=$(sound "$(plus "$closing" -0.5)" "$(now)" | tail -n 1 | cut -d' ' -f2)
echo "ok   退出 while reading: exit code 0, sound until $(plus "$last_sound" "-$closing") s after the click, none after"

# 5. Without the voice's data, or with its Mandarin dictionary cut short:
# refused, with the reason.
[ -d "$portable/espeak-ng-data/lang" ] || fail "no espeak-ng-data with a voice in the portable folder"
refused() { # name what-was-done
    local name=$1 folder=$work/$1
    start_reader "$folder"
    choose "$folder" 2
    from=$(now)
    key F5
    wait_for 20 logged 'not read: .+|state: idle \(the speech engine became unavailable\)' ||
        fail "$name: F5: $(speech_log)"
    since=$(log_lines)
    key F5
    key F6
    key F7
    wait_for 5 logged_since "$since" 'not read: .+' || fail "$name: F5 not refused: $(speech_log)"
    reason=$(speech_log | tail -n "+$((since + 1))" | sed -n 's/^not read: //p' | head -n 1)
    open_menu
    wait_for 5 logged "menu: 朗读 off, 暂停 off, 继续 off, 停止朗读 off; 朗读不可用：$reason" ||
        fail "$name: the menu: $(speech_log | grep '^menu' | tail -n 1)"
    import -window root "$shots/$name-menu.png"
    close_menu
    [ "$(times_logged 'sentence .*')" -eq 0 ] || fail "$name: read although refused: $(speech_log)"
    silent "$from" "$(now)" || fail "$name: sound although refused: $(sound "$from" "$(now)")"
    quit_reader
    echo "$name: $(speech_log | grep -E '^reading aloud unavailable' || true)"
    echo "ok   $2: 朗读 refused, the menu's entries off with 朗读不可用：$reason (see $shots/$name-menu.png)"
}
cp -r "$program" "$work/no-data"
rm -rf "$work/no-data/espeak-ng-data" "$work/no-data/浏览记录.txt"
refused no-data "without espeak-ng-data"
cp -r "$program" "$work/short-dictionary"
rm -f "$work/short-dictionary/浏览记录.txt"
dictionary=$work/short-dictionary/espeak-ng-data/cmn_dict
truncate -s $(($(stat -c %s "$dictionary") / 2)) "$dictionary"
refused short-dictionary "with half of cmn_dict"

echo "PASS (the checks took $((SECONDS - started)) s after the build)"
