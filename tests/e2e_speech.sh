#!/bin/bash
# Reading aloud with the real speech service under Xvfb: speech-dispatcher of
# the test's own, with espeak-ng, whose sound goes to an ALSA device that writes
# it into a WAV file and discards it. Through a window built on the reader's
# reading pieces (readaloud_probe), driven by real keys:
#   1. one sentence is spoken in a Mandarin voice, and the recording is as long
#      as espeak-ng's own Mandarin recording of the same sentence;
#   2. a story is read sentence by sentence to its end, with a pause and F6 to
#      go on, and the text made as large as it goes;
#   3. closing the window while a long story is read stops the sound at once,
#      and the program exits with 0;
#   4. a service without a Chinese voice, 5. no service at all, and 6. a
#      service that never answers: the reason is told, F5 does nothing, and
#      the program still closes with 0.
# Screenshots are kept in $SPEECH_SHOTS when it names a folder.
# Usage: e2e_speech.sh PATH-TO-readaloud_probe
set -euo pipefail

probe=$1
. "$(dirname "$0")/xsession.sh"
shots=${SPEECH_SHOTS:-}
# In the sanitizer build: libspeechd reads the voice list (some 13,000 lines)
# with a strstr per line over the whole reply, which AddressSanitizer's strstr
# check makes quadratic (minutes instead of a second); and the leaks that
# scripts/lsan.supp lets pass inside libspeechd are only recognised with whole
# stacks, which the fast unwinder cannot take through glib and libc.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strstr=0:fast_unwind_on_malloc=0"

# A speech service of the scenario's own in $work/NAME, with espeak-ng
# ("mandarin") or with one English voice only ("english").
start_speech() { # name kind
    local dir="$work/$1"
    mkdir -p "$dir/home" "$dir/run" "$dir/conf/modules"
    chmod 700 "$dir/run"
    cat > "$dir/home/.asoundrc" <<EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "$dir/sound.wav"
    format "wav"
}
EOF
    if [ "$2" = mandarin ]; then
        cat > "$dir/conf/speechd.conf" <<EOF
AudioOutputMethod "alsa"
AddModule "espeak-ng" "sd_espeak-ng" ""
DefaultModule espeak-ng
EOF
    else
        cat > "$dir/conf/speechd.conf" <<EOF
AudioOutputMethod "alsa"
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

# Starts the probe on a story, against the service in $work/NAME (or against a
# socket nobody listens on), and sets $app and $window.
start_probe() { # name story-file [probe options]
    local dir="$work/$1" story=$2
    shift 2
    mkdir -p "$dir/home" "$dir/run"
    chmod 700 "$dir/run"
    env HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" SPEECHD_ADDRESS="unix_socket:$dir/speechd.sock" \
        "$probe" "$story" "$@" > "$dir/probe.log" 2> "$dir/probe.err" &
    app=$!
    pids+=($app)
    window=$(timeout 15 xdotool search --sync --onlyvisible --name '^readaloud-probe$' | head -n1) ||
        fail "no window"
    xdotool windowactivate --sync "$window"
}

says() { grep -qx -- "$2" "$work/$1/probe.log"; }
said() { grep -c -- "$2" "$work/$1/probe.log" || true; }
shot() { # file
    import -window root "$work/$1"
    if [ -n "$shots" ]; then cp "$work/$1" "$shots/"; fi
}

# Closes the window as the user would, and checks that the probe exits with 0.
close_probe() { # name
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
    wait_for 20 bash -c "! kill -0 $app 2>/dev/null" || fail "$1: still running after the window was closed"
    local status=0
    wait "$app" || status=$?
    [ "$status" -eq 0 ] || fail "$1: exit code $status; $(tail -n 20 "$work/$1/probe.err")"
    says "$1" exit || fail "$1: no clean exit"
}

# Reading aloud is refused with the reason told, and no key reads anything.
expect_refusal() { # name reason seconds
    xdotool key F5
    wait_for "$3" says "$1" "unavailable: $2" || fail "$1: $(cat "$work/$1/probe.log")"
    xdotool key F5 key F6 key F7 key F5
    sleep 0.3
    [ "$(said "$1" '^sentence')" -eq 0 ] || fail "$1: read although unavailable"
}

# Seconds of sound in a WAV file ALSA's file device wrote (it leaves the
# header's sizes at 0 while the device is open), and its peak level (0..1).
measure() { # wav
    python3 - "$1" <<'EOF'
import struct, sys, array
data = open(sys.argv[1], 'rb').read()
channels, rate = struct.unpack_from('<HI', data, 22)
bits = struct.unpack_from('<H', data, 34)[0]
samples = array.array('h', data[44:44 + (len(data) - 44) // 2 * 2])
peak = max((abs(s) for s in samples), default=0) / 32768
print(f"{(len(data) - 44) / (rate * channels * bits // 8):.2f} {peak:.2f}")
EOF
}

start_x --window-manager

# 1. One sentence, measured.
sentence="从前有一座山，山上有一座小庙。"
printf '%s\n' "$sentence" > "$work/one.txt"
start_speech one mandarin
start_probe one "$work/one.txt"
xdotool key F5
wait_for 60 says one "done: 1 sentences" || fail "one: not read: $(cat "$work/one/probe.log")"
says one "voice: Chinese (Mandarin, latin as English)" || fail "one: voice: $(grep voice "$work/one/probe.log")"
[ "$(said one 'utterance finished')" -eq 1 ] || fail "one: utterances: $(cat "$work/one/probe.log")"
close_probe one
read -r spoken peak < <(measure "$work/one/sound.wav")
espeak-ng -v cmn -w "$work/reference.wav" "$sentence"
reference=$(python3 -c "import wave; w = wave.open('$work/reference.wav'); print(f'{w.getnframes() / w.getframerate():.2f}')")
echo "voice: $(grep '^voice:' "$work/one/probe.log" | cut -d' ' -f2-); $(grep '^preparation:' "$work/one/probe.log")"
echo "recorded ${spoken} s (peak ${peak}); espeak-ng -v cmn: ${reference} s"
python3 -c "import sys; s, r, p = map(float, sys.argv[1:]); sys.exit(0 if 0.8 <= s / r <= 1.25 and p > 0.1 else 1)" \
    "$spoken" "$reference" "$peak" || fail "one: the recording does not match the Mandarin voice's"

# 2. A story read to its end: paused as its second sentence begins, on with F6;
# then the largest text.
cat > "$work/story.txt" <<'EOF'
小狐狸找朋友

　　从前，山脚下住着一只小狐狸。它每天都想：“谁愿意做我的朋友呢？”
　　有一天，它遇见了一只小兔子……小兔子问：“你要去哪儿？”
　　小狐狸笑了。
EOF
start_speech story mandarin
start_probe story "$work/story.txt" --pause-at 2
xdotool key F5
wait_for 60 says story "paused at 2" || fail "story: no pause: $(cat "$work/story/probe.log")"
sleep 0.5
says story "state: Paused" || fail "story: not paused: $(cat "$work/story/probe.log")"
shot speech-highlight.png
xdotool mousemove --window "$window" 400 300 click 3
sleep 0.5
shot speech-paused-menu.png
xdotool key Escape
sleep 0.3
xdotool key F6
wait_for 60 grep -q '^done:' "$work/story/probe.log" || fail "story: not read to its end: $(cat "$work/story/probe.log")"
grep '^sentence' "$work/story/probe.log" | cut -d: -f2- | sed 's/^ //' > "$work/story/read"
cat > "$work/story/expected" <<'EOF'
小狐狸找朋友
从前，山脚下住着一只小狐狸。
它每天都想：“谁愿意做我的朋友呢？”
有一天，它遇见了一只小兔子……
小兔子问：“你要去哪儿？”
小狐狸笑了。
EOF
diff "$work/story/expected" "$work/story/read" > /dev/null || fail "story: read $(cat "$work/story/read")"
[ "$(said story 'utterance finished')" -ge 6 ] || fail "story: utterances: $(cat "$work/story/probe.log")"
echo "story: $(wc -l < "$work/story/read") sentences read in order, paused and continued with F6"
for key in ctrl+plus ctrl+equal ctrl+KP_Add ctrl+KP_Add ctrl+plus ctrl+equal ctrl+plus ctrl+plus ctrl+plus; do
    xdotool key "$key"
done
wait_for 10 says story "text: 48px" || fail "story: text size: $(grep '^text' "$work/story/probe.log" | tr '\n' ' ')"
echo "text sizes: $(grep '^text' "$work/story/probe.log" | cut -d' ' -f2 | tr '\n' ' ')"
sleep 0.3
shot speech-largest.png
close_probe story

# 3. Closing the window while a long story is read.
for i in $(seq 1 200); do printf '这是第%d句话，故事还长着呢。\n' "$i"; done > "$work/long.txt"
start_speech long mandarin
start_probe long "$work/long.txt"
xdotool key F5
wait_for 60 says long "sentence 5: 这是第5句话，故事还长着呢。" || fail "long: not reading: $(tail -n 5 "$work/long/probe.log")"
close_probe long
before=$(stat -c %s "$work/long/sound.wav")
sleep 2
after=$(stat -c %s "$work/long/sound.wav")
[ "$before" -eq "$after" ] || fail "long: sound after the window closed ($before -> $after bytes)"
read_before_close=$(said long '^sentence')
[ "$read_before_close" -lt 200 ] || fail "long: read to the end before the window closed"
echo "long: closed after ${read_before_close} of 200 sentences; no sound afterwards; exit code 0"

# 4. A service without a Chinese voice.
start_speech english english
start_probe english "$work/story.txt"
expect_refusal english 没有找到中文语音 60
xdotool mousemove --window "$window" 400 150 click 3
sleep 0.5
shot speech-no-voice-menu.png
xdotool key Escape
close_probe english
echo "english: $(grep '^unavailable' "$work/english/probe.log"); $(grep '^preparation' "$work/english/probe.log")"

# 5. No service at all.
start_probe none "$work/story.txt"
expect_refusal none 无法连接语音服务 30
close_probe none
echo "none: $(grep '^unavailable' "$work/none/probe.log"); $(grep '^preparation' "$work/none/probe.log")"

# 6. A service that takes the connection and never answers, as a speech
# service stuck in its shutdown does: after a while the reason is told, and
# closing the window still ends the program, with 0, within seconds.
mkdir -p "$work/mute"
python3 - "$work/mute/speechd.sock" > /dev/null 2>&1 <<'EOF' &
import socket, sys
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(8)
held = []
while True:
    held.append(server.accept()[0])
EOF
pids+=($!)
wait_for 10 test -S "$work/mute/speechd.sock" || fail "mute: no socket"
start_probe mute "$work/story.txt"
expect_refusal mute 语音服务没有响应 40
closing=$(date +%s%N)
close_probe mute
echo "mute: $(grep '^unavailable' "$work/mute/probe.log"); closed in $((($(date +%s%N) - closing) / 1000000)) ms"
echo "PASS"
