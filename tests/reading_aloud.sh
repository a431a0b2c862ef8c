# Shared by the tests of reading aloud in the real program, sourced after
# xsession.sh. start_sound starts a PulseAudio server of the test's own, whose
# only sink discards what it plays, points PULSE_SERVER at it and records the
# sink's monitor from then to the end of the test; now, sound and silent then
# tell when there was sound, on the recording's own clock. sentence_highlight
# finds the sentence being read on a screenshot.

rate=16000 # of the recording: 16-bit mono

# The stories the tests read, as the collection keeps them (UTF-8 with a
# byte-order mark, CR LF), written as stories 1 to 3 into the folder given:
# 1. $sentence alone, 2. a short story, 3. a long one of 200 sentences.
sentence="从前有一座山，山上有一座小庙。"
story_file() { # folder, number, lines on standard input
    { printf '\xef\xbb\xbf'; sed 's/$/\r/'; } > "$1/0$2.txt"
}
write_stories() { # txt folder
    printf '%s\n' "$sentence" | story_file "$1" 1
    story_file "$1" 2 << 'EOF'
小狐狸找朋友

　　从前，山脚下住着一只小狐狸。它每天都想：“谁愿意做我的朋友呢？”
　　有一天，它遇见了一只小兔子……小兔子问：“你要去哪儿？”
　　小狐狸笑了。
EOF
    for i in $(seq 1 200); do printf '这是第%d句话，故事还长着呢。\n' "$i"; done | story_file "$1" 3
}

start_sound() {
    mkdir -p "$work/pulse/home" "$work/pulse/run"
    chmod 700 "$work/pulse/run"
    cat > "$work/pulse/default.pa" <<PA
load-module module-null-sink sink_name=speakers
set-default-sink speakers
load-module module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native
PA
    env HOME="$work/pulse/home" XDG_RUNTIME_DIR="$work/pulse/run" \
        pulseaudio -n -F "$work/pulse/default.pa" --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
        --use-pid-file=no > "$work/pulse/log" 2>&1 &
    pids+=($!)
    export PULSE_SERVER="unix:$work/pulse/native"
    wait_for 15 pactl info > /dev/null 2>&1 || fail "PulseAudio did not start: $(tail -n 5 "$work/pulse/log")"
    parec --latency-msec=20 -d speakers.monitor --raw --format=s16le --rate=$rate --channels=1 \
        > "$work/sound.raw" 2> "$work/pulse/parec.log" &
    pids+=($!)
    # Sound played before the recording has begun would be missed.
    wait_for 10 test -s "$work/sound.raw" || fail "parec records nothing: $(tail -n 5 "$work/pulse/parec.log")"
}

# Seconds recorded so far.
now() { python3 -c "import os, sys; print(f'{os.path.getsize(sys.argv[1]) / ($rate * 2):.2f}')" "$work/sound.raw"; }

# The stretches of sound ("start end", in seconds) in the recording between two
# times, or in a WAV file; pauses shorter than 0.3 s are within a stretch.
sound() { # from to [wav]
    python3 - "$@" "$work/sound.raw" $rate <<'PY'
import array, sys, wave
start, end = float(sys.argv[1]), float(sys.argv[2])
if len(sys.argv) > 5:
    w = wave.open(sys.argv[3])
    rate, frames = w.getframerate(), w.readframes(w.getnframes())
else:
    rate = int(sys.argv[4])
    with open(sys.argv[3], 'rb') as f:
        f.seek(int(start * rate) * 2)
        frames = f.read(int((end - start) * rate) * 2)
samples = array.array('h', frames[:len(frames) // 2 * 2])
window = rate // 100
stretch = None
for i in range(0, len(samples), window):
    if max(map(abs, samples[i:i + window])) < 300:
        continue
    t = start + i / rate
    if stretch and t - stretch[1] <= 0.3:
        stretch[1] = t + window / rate
        continue
    if stretch:
        print(f'{stretch[0]:.2f} {stretch[1]:.2f}')
    stretch = [t, t + window / rate]
if stretch:
    print(f'{stretch[0]:.2f} {stretch[1]:.2f}')
PY
}
silent() { [ -z "$(sound "$1" "$2")" ]; }
plus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a + b }'; }
# Seconds from the first sound to the last.
span() { awk 'NR == 1 { s = $1 } { e = $2 } END { printf "%.2f", NR ? e - s : 0 }'; }

# Where the sentence being read is highlighted on a screenshot: "top bottom"
# of the warm yellow within the rectangle given (the story pane), in pixels
# from the rectangle's top, or nothing.
sentence_highlight() { # png WIDTHxHEIGHT+X+Y
    convert "$1" -crop "$2" +repage -fill black +opaque '#FFE48C' -fill white -opaque '#FFE48C' \
        -colorspace gray -depth 8 gray:- |
        python3 -c '
import sys
data, width = sys.stdin.buffer.read(), int(sys.argv[1])
rows = [y for y in range(len(data) // width) if data[y * width:(y + 1) * width].count(255) > 20]
if rows:
    print(rows[0], rows[-1])
' "${2%%x*}"
}
