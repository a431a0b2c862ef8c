#!/bin/bash
# Reading aloud in the real reader under Xvfb, with the real speech service.
# Each scenario starts the reader from a program folder of its own with three
# stories, shows one with a click on its row and drives it with real keys. Its
# speech-dispatcher, with espeak-ng, plays into a PulseAudio sink that discards
# the sound; the test records that sink from start to end, so it knows when
# there was sound. The reader tells what reading aloud does on its speech log
# (QT_LOGGING_RULES="morrowick.speech=true", on standard error) and the text
# sizes on their own (morrowick.textsize); the highlight and the text size are
# measured on screenshots.
#   1. a one-sentence story is read in a Mandarin voice from start to end, and
#      the sound lasts as long as espeak-ng's own Mandarin recording of it;
#   2. a story is read sentence by sentence to its end with the sentence being
#      read highlighted; F6 in the middle of a sentence silences it and F6 goes
#      on; then the Ctrl keys and Ctrl+wheel size the text, to the largest;
#   3. closing the window while a long story is read stops the sound at once,
#      and the program exits with 0;
#   4. a service without a Chinese voice, 5. no service at all, and 6. a
#      service that never answers: the reason is told and shown in the menu,
#      the keys read nothing, nothing is heard, the window still answers, and
#      the program closes with 0.
# Screenshots are kept in $SPEECH_SHOTS when it names a folder.
# Usage: e2e_speech.sh PATH-TO-EXECUTABLE
set -euo pipefail

exe=$1
. "$(dirname "$0")/xsession.sh"
. "$(dirname "$0")/reading_aloud.sh"
shots=${SPEECH_SHOTS:-}
# In the sanitizer build: libspeechd reads the voice list (some 13,000 lines)
# with a strstr per line over the whole reply, which AddressSanitizer's strstr
# check makes quadratic (minutes instead of a second); and the leaks that
# scripts/lsan.supp lets pass inside libspeechd are only recognised with whole
# stacks, which the fast unwinder cannot take through glib and libc.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strstr=0:fast_unwind_on_malloc=0"

title='^Morrowick软件版'

# The stories every scenario's program folder holds.
mkdir -p "$work/txt"
write_stories "$work/txt"

# The sound card: a sink that discards what it plays, recorded.
start_sound

# A speech service of the scenario's own in $work/NAME, with espeak-ng
# ("mandarin") or with one English voice only ("english").
start_speech() { # name kind
    local dir="$work/$1"
    mkdir -p "$dir/home" "$dir/run" "$dir/conf/modules"
    chmod 700 "$dir/run"
    if [ "$2" = mandarin ]; then
        cat > "$dir/conf/speechd.conf" <<EOF
AudioOutputMethod "pulse"
AddModule "espeak-ng" "sd_espeak-ng" ""
DefaultModule espeak-ng
EOF
    else
        cat > "$dir/conf/speechd.conf" <<EOF
AudioOutputMethod "pulse"
AddModule "english" "sd_generic" "english.conf"
DefaultModule english
EOF
        cat > "$dir/conf/modules/english.conf" <<'EOF'
GenericExecuteSynth "printf %s \'$DATA\' | espeak-ng -v en --stdout | $PLAY_COMMAND"
GenericCmdDependency "espeak-ng"
AddVoice "en" "MALE1" "English"
EOF
    fi
    env HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" \
        speech-dispatcher --run-single --timeout 0 --config-dir "$dir/conf" --communication-method unix_socket \
        --socket-path "$dir/speechd.sock" --log-dir "$dir" --log-level 1 > "$dir/speechd.out" 2>&1 &
    pids+=($!)
    wait_for 15 test -S "$dir/speechd.sock" || fail "speech-dispatcher did not start: $(tail -n 5 "$dir/speechd.out")"
}

# Starts the reader from a program folder of its own with the stories, against
# the service in $work/NAME (or a socket nobody listens on), and sets $app and
# $window; its speech log is $work/NAME/log.
start_reader() { # name
    local dir="$work/$1"
    mkdir -p "$dir/program" "$dir/home" "$dir/run"
    chmod 700 "$dir/run"
    cp "$exe" "$dir/program/"
    cp -r "$work/txt" "$dir/program/"
    env HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" SPEECHD_ADDRESS="unix_socket:$dir/speechd.sock" \
        QT_LOGGING_RULES="morrowick.speech=true;morrowick.textsize=true" "$dir/program/morrowick" > "$dir/out" 2> "$dir/log" &
    app=$!
    pids+=("$app")
    window=$(timeout 15 xdotool search --sync --onlyvisible --name "$title" | head -n1) || fail "$1: no window"
    xdotool windowactivate --sync "$window"
}

# A click on a story's row in the catalogue; it is shown once it is recorded.
recorded() { [ "$(cat "$1" 2> /dev/null)" = "$2" ]; }
choose() { # name row
    xdotool mousemove --window "$window" 60 $((46 + 17 * ($2 - 1))) click 1
    wait_for 10 recorded "$work/$1/program/浏览记录.txt" "$2" || fail "$1: story $2 not shown"
}

# Reading aloud and the text size each log under a category of their own.
logged() { grep -qE -- "^morrowick\.(speech|textsize): ($2)\$" "$work/$1/log"; }
times_logged() { grep -cE -- "^morrowick\.(speech|textsize): ($2)\$" "$work/$1/log" || true; }
logged_at_least() { [ "$(times_logged "$1" "$2")" -ge "$3" ]; }
speech_log() { sed -nE 's/^morrowick\.(speech|textsize): //p' "$work/$1/log"; }

# The sentences begun, as their text in the story shown.
sentences_read() { # name story-number
    sed -n 's/^morrowick\.speech: sentence [0-9]* of [0-9]* begun: start \([0-9]*\), length \([0-9]*\)$/\1 \2/p' \
        "$work/$1/log" | python3 -c '
import sys
text = open(sys.argv[1], encoding="utf-8-sig").read().replace("\r\n", "\n").encode("utf-16-le")
for line in sys.stdin:
    start, length = map(int, line.split())
    print(text[2 * start:2 * (start + length)].decode("utf-16-le"))
' "$work/txt/0$2.txt"
}

shot() { # file
    import -window root "$work/$1"
    if [ -n "$shots" ]; then cp "$work/$1" "$shots/"; fi
}

# The story pane on a screenshot, inside its frame and left of its scroll bar
# (xwininfo, as xdotool counts the window manager's frame in twice).
pane_crop() {
    xwininfo -id "$window" |
        awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
             END { printf "570x470+%d+%d", x + 200, y + 40 }'
}
# Where the sentence being read is highlighted in the pane, if it is.
highlight() { sentence_highlight "$work/$1" "$(pane_crop)"; } # screenshot
# The height in pixels of the ink of the pane's first line of text (rows with
# a few dark pixels at least, so that a caret does not count).
first_line_height() { # screenshot
    convert "$work/$1" -crop "$(pane_crop)" +repage -colorspace gray -depth 8 gray:- |
        python3 -c '
import sys
data, width = sys.stdin.buffer.read(), 570
inked = [sum(b < 128 for b in data[y * width:(y + 1) * width]) >= 4 for y in range(len(data) // width)]
top = inked.index(True)
bottom = inked.index(False, top)
print(bottom - top)
'
}

# Closes the window as the user would, and checks that the reader exits with 0.
close_reader() { # name
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
    wait_for 20 bash -c "! kill -0 $app 2>/dev/null" || fail "$1: still running after the window was closed"
    local status=0
    wait "$app" || status=$?
    [ "$status" -eq 0 ] || fail "$1: exit code $status; $(tail -n 120 "$work/$1/log")"
}

# Reading aloud is refused with the reason told in the log and in the menu; no
# key reads anything, nothing is heard, and the window still answers.
expect_refusal() { # name reason seconds
    local from
    from=$(now)
    xdotool key F5
    wait_for "$3" logged "$1" "reading aloud unavailable [0-9]+ ms after the engine was made: $2" ||
        fail "$1: $(speech_log "$1")"
    wait_for 5 logged "$1" 'state: idle \(the speech engine became unavailable\)' || fail "$1: $(speech_log "$1")"
    xdotool key F5 key F6 key F7 key F5
    wait_for 5 logged_at_least "$1" "not read: $2" 2 || fail "$1: F5 not refused: $(speech_log "$1")"
    xdotool mousemove --window "$window" 500 300 click 3
    wait_for 5 logged "$1" "menu: 朗读 off, 暂停 off, 继续 off, 停止朗读 off; 朗读不可用：$2" ||
        fail "$1: menu: $(speech_log "$1" | grep '^menu')"
    sleep 0.3
    shot "speech-real-$1-menu.png"
    xdotool key Escape
    xdotool key ctrl+plus
    wait_for 5 logged "$1" 'text size: 19 px -> 21 px' || fail "$1: the window does not answer"
    [ "$(times_logged "$1" 'sentence .*')" -eq 0 ] || fail "$1: read although unavailable"
    silent "$from" "$(now)" || fail "$1: sound although unavailable: $(sound "$from" "$(now)")"
}

start_x --window-manager

# 1. One sentence, measured against espeak-ng's own recording.
start_speech one mandarin
start_reader one
choose one 1
from=$(now)
xdotool key F5
wait_for 60 logged one 'state: idle \(the end of the text\)' || fail "one: not read: $(speech_log one)"
to=$(now)
close_reader one
logged one 'voice Chinese \(Mandarin, latin as English\) ready [0-9]+ ms after the engine was made' ||
    fail "one: voice: $(speech_log one | grep -i voice)"
[ "$(sentences_read one 1)" = "$sentence" ] || fail "one: read $(sentences_read one 1)"
[ "$(times_logged one 'utterance [0-9]+ finished')" -eq 1 ] || fail "one: utterances: $(speech_log one)"
spoken=$(sound "$from" "$to" | span)
espeak-ng -v cmn -w "$work/reference.wav" "$sentence"
reference=$(sound 0 1000 "$work/reference.wav" | span)
echo "one: $(speech_log one | grep -E '^(engine|voice) ' | paste -sd ';' -)"
echo "one: ${spoken} s of sound; espeak-ng -v cmn: ${reference} s"
python3 -c "import sys; s, r = map(float, sys.argv[1:]); sys.exit(0 if 0.8 <= s / r <= 1.25 else 1)" \
    "$spoken" "$reference" || fail "one: the sound does not match the Mandarin voice's"

# 2. A story read to its end, the highlight following it, silenced in the
# middle of its second sentence and taken up again; then the text sizes.
start_speech story mandarin
start_reader story
choose story 2
xdotool key F5
wait_for 60 logged story 'sentence 1 of 6 begun: .*' || fail "story: not reading: $(speech_log story)"
sleep 0.5
shot speech-real-first-sentence.png
wait_for 30 logged story 'sentence 2 of 6 begun: .*' || fail "story: no second sentence: $(speech_log story)"
sleep 1
shot speech-real-reading.png
paused=$(now)
xdotool key F6
wait_for 5 logged story 'state: paused' || fail "story: not paused: $(speech_log story)"
read -r first_top _ < <(highlight speech-real-first-sentence.png) || fail "story: no highlight on the first sentence"
read -r second_top _ < <(highlight speech-real-reading.png) || fail "story: no highlight on the second sentence"
[ "$second_top" -gt "$first_top" ] || fail "story: the highlight did not move down ($first_top -> $second_top)"
xdotool mousemove --window "$window" 500 300 click 3
wait_for 5 logged story 'menu: 朗读 off, 暂停 off, 继续 on, 停止朗读 on' ||
    fail "story: menu: $(speech_log story | grep '^menu')"
sleep 0.3
shot speech-real-paused-menu.png
xdotool key Escape
sleep 1.5
[ "$(highlight speech-real-paused-menu.png)" = "$(highlight speech-real-reading.png)" ] ||
    fail "story: the highlight moved while paused"
resumed=$(now)
xdotool key F6
[ -n "$(sound "$(plus "$paused" -1)" "$paused")" ] || fail "story: silent before the pause"
silent "$(plus "$paused" 0.5)" "$resumed" ||
    fail "story: sound while paused ($paused-$resumed): $(sound "$paused" "$resumed")"
wait_for 60 logged story 'state: idle \(the end of the text\)' || fail "story: not read to its end: $(speech_log story)"
[ -n "$(sound "$resumed" "$(plus "$resumed" 1.5)")" ] || fail "story: no sound after F6"
cat > "$work/story/expected" <<'EOF'
小狐狸找朋友
从前，山脚下住着一只小狐狸。
它每天都想：“谁愿意做我的朋友呢？”
有一天，它遇见了一只小兔子……
小兔子问：“你要去哪儿？”
小狐狸笑了。
EOF
sentences_read story 2 > "$work/story/read"
diff "$work/story/expected" "$work/story/read" > /dev/null || fail "story: read $(cat "$work/story/read")"
[ "$(times_logged story 'utterance [0-9]+ finished')" -eq 6 ] || fail "story: utterances: $(speech_log story)"
echo "story: $(wc -l < "$work/story/read") sentences read in order, highlighted at ${first_top} px then ${second_top} px;" \
    "silent from F6 at ${paused} s to ${resumed} s, and on again"
sleep 0.3
shot speech-real-read.png
[ -z "$(highlight speech-real-read.png)" ] || fail "story: the highlight stayed after the end"
# Ctrl+Plus, Ctrl+= and keypad plus to the largest, one more changes nothing.
for key in ctrl+plus ctrl+equal ctrl+KP_Add ctrl+KP_Add ctrl+plus ctrl+equal ctrl+plus ctrl+plus ctrl+plus; do
    xdotool key "$key"
done
wait_for 10 logged story 'text size: 43 px -> 48 px' || fail "story: text size: $(speech_log story | grep '^text')"
wait_for 10 logged story 'text size: 48 px, already the largest' || fail "story: past the largest"
sleep 0.3
shot speech-real-largest.png
usual_height=$(first_line_height speech-real-read.png)
largest_height=$(first_line_height speech-real-largest.png)
python3 -c "import sys; u, l = map(int, sys.argv[1:]); sys.exit(0 if 2.2 <= l / u <= 2.9 else 1)" \
    "$usual_height" "$largest_height" || fail "story: the first line is ${usual_height} px, then ${largest_height} px high"
# Ctrl+0 back to 19 pixels, Ctrl+Minus to the smallest, Ctrl+wheel up a step.
xdotool key ctrl+0 ctrl+minus ctrl+minus ctrl+minus ctrl+minus
xdotool mousemove --window "$window" 500 300 keydown ctrl click 4 keyup ctrl
wait_for 10 logged story 'text size: 13 px -> 15 px' || fail "story: text size: $(speech_log story | grep '^text')"
logged story 'text size: 48 px -> 19 px' || fail "story: Ctrl+0: $(speech_log story | grep '^text')"
logged story 'text size: 13 px, already the smallest' || fail "story: past the smallest"
echo "text sizes: $(speech_log story | sed -n 's/^text size: //p' | paste -sd ';' -);" \
    "first line ${usual_height} px high at 19 px, ${largest_height} px at 48 px"
close_reader story

# 3. Closing the window while a long story is read.
start_speech long mandarin
start_reader long
choose long 3
xdotool key F5
wait_for 60 logged long 'sentence 3 of 200 begun: .*' || fail "long: not reading: $(speech_log long | tail -n 5)"
sleep 1
xdotool windowactivate --sync "$window"
closing=$(now)
close_reader long
sleep 2
[ -n "$(sound "$(plus "$closing" -0.5)" "$closing")" ] || fail "long: silent before closing"
silent "$(plus "$closing" 0.5)" "$(now)" || fail "long: sound after closing at $closing: $(sound "$closing" "$(now)")"
logged long 'state: idle \(the pane was hidden\)' || fail "long: $(speech_log long | tail -n 5)"
# The engine lets go of a working service within the half second closing
# allows it. A sanitized build is slower to let go, and may be left to the end
# of the program instead; the silence after closing, above, holds all the same.
closed='speech engine closed in [0-9]+ ms'
# grep reads all of nm's output: under pipefail, an early exit would fail nm.
if nm -D "$exe" 2> /dev/null | grep __asan_init > /dev/null; then
    closed="$closed|the speech service did not let go within [0-9]+ ms; .*"
fi
logged long "$closed" || fail "long: engine not closed: $(speech_log long | tail -n 5)"
last_sound=$(sound "$(plus "$closing" -0.5)" "$(now)" | tail -n 1 | cut -d' ' -f2)
echo "long: closed after $(times_logged long 'sentence .*') of 200 sentences; sound until" \
    "$(plus "$last_sound" "-$closing") s after closing began; $(speech_log long | grep '^speech engine closed'); exit code 0"

# 4. A service without a Chinese voice.
start_speech english english
start_reader english
choose english 2
expect_refusal english 没有找到中文语音 60
close_reader english
echo "english: $(speech_log english | grep -E '^reading aloud unavailable')"

# 5. No service at all.
start_reader none
choose none 2
expect_refusal none 无法连接语音服务 30
close_reader none
echo "none: $(speech_log none | grep -E '^reading aloud unavailable')"

# 6. A service that takes the connection and never answers, as a speech
# service stuck in its shutdown does: after a while the reason is told, and
# closing the window still ends the program, with 0, within seconds.
mkdir -p "$work/mute"
python3 "$(dirname "$0")/mute_speech_service.py" "$work/mute/speechd.sock" > /dev/null 2>&1 &
pids+=($!)
wait_for 10 test -S "$work/mute/speechd.sock" || fail "mute: no socket"
start_reader mute
choose mute 2
expect_refusal mute 语音服务没有响应 40
closing=$(date +%s%N)
close_reader mute
echo "mute: $(speech_log mute | grep -E '^reading aloud unavailable'); closed in" \
    "$((($(date +%s%N) - closing) / 1000000)) ms; $(speech_log mute | grep -E '^the speech service did not let go' || true)"
echo "PASS"
