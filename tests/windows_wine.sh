#!/bin/bash
# The Windows reader, built from this source with the cross-built Qt, run under
# Wine with a Chinese locale (ANSI code page 936) on a real X server with a
# window manager. It checks the caption; that a story in GBK without a mark
# shows exactly as the same text does from a UTF-8 copy; the record beside the
# exe, one byte per digit; that a record with a UTF-16 mark highlights the row
# after the recorded story and that later writes keep the mark; that a
# read-only record is kept and a copy of the record a killed write left is
# removed; the three links at a stand-in browser; 退出 with exit code 0; a
# program folder deeper than 260 characters; and the icon, manifest and
# version record inside the exe. It looks at the window as a user sees it,
# too: the catalogue's rows as tall as its 16-pixel font (27 rows or more in
# view), the restored row highlighted clearly while another control has the
# focus, no focus mark drawn through a tab's caption, and a window that neither
# the title bar's double-click nor a maximise button can size. Last, the zip's
# licence, read-me and notices.
#
# Without the cross-built Qt it says how to build it and reports itself skipped.
# Usage: windows_wine.sh SOURCE-DIR BUILD-DIR WEB-HOST
# The Windows build goes to BUILD-DIR/windows/, the screenshots to
# BUILD-DIR/windows/screenshots/.
set -euo pipefail

src=$1 build=$2 host=$3
. "$src/tests/windows_build.sh"

. "$src/tests/xsession.sh"

version=1.0.20131113
windows=$build/windows
shots=$windows/screenshots

# --- The build --------------------------------------------------------------

echo "building the Windows reader into $windows (Qt from $qt)"
"$build_windows" --reader-only --build-dir "$windows" > "$work/build.log" 2>&1 ||
    fail "the Windows build failed: $(tail -n 30 "$work/build.log")"
portable=$(cat "$windows/portable-folder.txt")
echo "portable folder: $portable ($(du -sh "$portable" | cut -f1)), zip $(du -h "$portable.zip" | cut -f1)"

# The folder holds the program, the stories as in the source, the Qt it loads;
# the zip holds the folder.
[ -f "$portable/Project1.exe" ] || fail "no Project1.exe in the portable folder"
diff -r "$src/txt" "$portable/txt" > /dev/null || fail "the portable folder's stories differ from the source's"
for f in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
    imageformats/qico.dll; do
    [ -f "$portable/$f" ] || fail "no $f in the portable folder"
done
(cd "$(dirname "$portable")" && find "$(basename "$portable")" -type f | sort) > "$work/folder.list"
python3 -c 'import sys, zipfile; print("\n".join(sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/"))))' \
    "$portable.zip" > "$work/zip.list"
diff "$work/folder.list" "$work/zip.list" > /dev/null || fail "the zip does not hold the folder's files"
echo "ok   portable folder and zip: Project1.exe, $(find "$portable/txt" -type f | wc -l) stories, Qt DLLs and plugins"

python3 "$src/tests/rc_test.py" --exe "$portable/Project1.exe" "$src/app/icons/MAINICON.ico" \
    "$src/app/Project1.manifest" "$host" || fail "the executable's resources are not right"

# --- Wine and the desktop ---------------------------------------------------

. "$src/tests/wine_session.sh"

# The browser's stand-in: Wine hands web addresses to xdg-open.
mkdir -p "$work/bin" "$shots"
cat > "$work/bin/xdg-open" << STANDIN
#!/bin/sh
printf '%s\n' "\$*" >> "$work/opened"
STANDIN
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

make_prefix
start_wine
acp=$(wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2> /dev/null | tr -d '\r' |
    awk '$1 == "ACP" {print $3}')
[ "$acp" = 936 ] || fail "Wine's ANSI code page is '$acp', not 936"
echo "ok   Wine prefix with ANSI code page $acp"

# --- Driving the window -----------------------------------------------------

# The story pane alone: right of the catalogue, below the page tabs, above the buttons.
pane() { # shot crop-name
    convert "$shots/$1.png" -crop 560x440+215+40 +repage "$work/$2.png"
}
same_image() { # a b
    [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1)" = 0 ]
}

# The rows of the catalogue that are highlighted, told by a column of pixels
# just inside the list's left edge, where no row has text: the y of the middle
# of each band whose colour is not the list's background (its most common colour).
highlight_centres() { # shot
    convert "$shots/$1.png" -crop 1x470+2+40 +repage -depth 8 txt:- | awk -F'[,:( ]+' '
        NR > 1 { y[NR] = $2; c[NR] = $3 "," $4 "," $5; n[c[NR]]++; last = NR }
        END {
            for (k in n) if (n[k] > most) { most = n[k]; background = k }
            for (i = 2; i <= last; i++) {
                lit = c[i] != background
                if (lit && !band) { start = y[i]; band = 1 }
                if (!lit && band) { print 40 + int((start + y[i] - 1) / 2); band = 0 }
            }
            if (band) print 40 + int((start + y[last]) / 2)
        }'
}

record_bytes() { od -An -tx1 "$1/浏览记录.txt" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# Colours in a screenshot. "highlight": along the column just inside the
# list's left edge, the contrast of the highlighted band against the list's
# background (its most common colour), then that of the band's text, the pixel
# of its rows furthest from the band's colour (as the accessibility guidelines
# define contrast, 1 to 21). "box R,G,B": the smallest rectangle holding every
# pixel of that colour in the top 45 rows (the page tabs), as x0 y0 x1 y1.
pixels() { # shot what [colour]
    python3 - "$shots/$1.png" "${@:2}" << 'EOF'
import collections, subprocess, sys
ppm = subprocess.run(["convert", sys.argv[1], "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
magic, size, depth, data = ppm.split(b"\n", 3)
width, height = map(int, size.split())
at = lambda x, y: tuple(data[3 * (y * width + x):3 * (y * width + x) + 3])
def luminance(c):
    v = [x / 255 for x in c]
    v = [x / 12.92 if x <= 0.03928 else ((x + 0.055) / 1.055) ** 2.4 for x in v]
    return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2]
def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)
if sys.argv[2] == "highlight":
    column = [at(2, y) for y in range(40, 510)]
    counts = collections.Counter(column).most_common()
    background = counts[0][0]
    band = next((c for c, n in counts[1:] if n >= 8), background)
    rows = [40 + i for i, c in enumerate(column) if c == band]
    text = max((contrast(at(x, y), band) for y in rows for x in range(2, 170)), default=1)
    print(f"{contrast(band, background):.2f} {text:.2f} {band} {background}")
else:
    colour = tuple(int(v) for v in sys.argv[3].split(","))
    xs, ys = [], []
    for y in range(min(45, height)):
        for x in range(width):
            if at(x, y) == colour:
                xs.append(x); ys.append(y)
    print(f"{min(xs)} {min(ys)} {max(xs)} {max(ys)}" if xs else "none")
EOF
}

size_of() { # window: its width and height, as the X server has them
    xwininfo -id "$1" | awk '/^ +Width:/ {w = $2} /^ +Height:/ {h = $2} END {print w "x" h}'
}
frame() { # window: where it is on the screen, then the left, right and top of the frame around it
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {printf "%s %s ", x, y}'
    xprop -id "$1" _NET_FRAME_EXTENTS | awk -F'[=,]' '{print $2, $3, $4}'
}

# --- The program folder -----------------------------------------------------

# The portable folder as a user unpacks it, with three stories changed: story 12
# in GBK without a mark, story 13 the same text from the UTF-8 original, story
# 14 what that GBK would look like read through code page 1252.
program=$work/program
cp -r "$portable" "$program"
python3 - "$program/txt" << 'EOF'
import sys
folder = sys.argv[1]
text = open(f"{folder}/012.txt", encoding="utf-8-sig", newline="").read()
gbk = text.encode("gbk")
open(f"{folder}/012.txt", "wb").write(gbk)
open(f"{folder}/013.txt", "wb").write("\ufeff".encode() + text.encode("utf-8"))
misread = "".join(chr(b) if b < 0x80 else bytes([b]).decode("cp1252", errors="replace") for b in gbk)
open(f"{folder}/014.txt", "wb").write("\ufeff".encode() + misread.encode("utf-8"))
EOF

# --- First start: caption, stories, record, links, 退出 ------------------------

start_reader "$program"
name=$(xdotool getwindowname "$window")
[ "$name" = "$title" ] || fail "the window manager shows the caption '$name'"
echo "ok   caption: $name"
shoot start
pane start empty

# A fixed size. openbox draws a maximise button left of the close box even
# for a window it may not maximise: a click on it, and a double-click on the
# title bar, leave the window as it is. The window manager offers neither
# maximising nor sizing, and is told the window's fixed size.
[ "$(size_of "$window")" = 816x572 ] || fail "the window is $(size_of "$window"), not 816x572"
read -r x y left right top < <(frame "$window")
xdotool mousemove $((x + 816 + right - 34)) $((y - top / 2)) click 1
sleep 1.5
if [ "$(size_of "$window")" != 816x572 ]; then
    import -window root "$shots/maximise-button.png"
    fail "the maximise button made the window $(size_of "$window")"
fi
read -r x y left right top < <(frame "$window")
xdotool mousemove $((x + 408)) $((y - top / 2)) click --repeat 2 --delay 80 1
sleep 1.5
[ "$(size_of "$window")" = 816x572 ] || fail "a double-click on the title bar made the window $(size_of "$window")"
! xprop -id "$window" _NET_WM_STATE | grep -q MAXIMIZED || fail "a double-click on the title bar maximised the window"
allowed=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
! grep -qE "MAXIMIZE|RESIZE" <<< "$allowed" || fail "the window manager may maximise or size the window: $allowed"
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q "minimum size: 816 by 572" <<< "$hints" && grep -q "maximum size: 816 by 572" <<< "$hints" ||
    fail "the window manager is not told the window's fixed size: $hints"
import -window root "$shots/fixed-size.png"
echo "ok   a fixed size: its maximise button and a double-click on the title bar leave it 816x572"

# Row 1 by a click, then row 2 with the arrow key. A click just above the
# list's bottom edge tells how many rows are in view, and the rows' height:
# as tall as the list's 16-pixel font needs, so that that row is the 27th or
# later. Then down the list from row 3 with the arrow key to rows 12, 13, 14.
click 60 45
shoot row1
pane row1 story1
key Down
shoot row2
second_band=$(highlight_centres row2 | head -n1)
click 60 505
shoot rows-in-view
in_view=$(cat "$program/浏览记录.txt")
[ "$in_view" -gt 2 ] || fail "a click at the list's bottom shows story $in_view"
row_height=$((($(highlight_centres rows-in-view | head -n1) - second_band + (in_view - 2) / 2) / (in_view - 2)))
[ "$row_height" -gt 8 ] || fail "cannot tell the catalogue's rows apart (row height $row_height)"
first_band=$((second_band - row_height))
[ "$row_height" -ge 16 ] && [ "$row_height" -le 18 ] || fail "the catalogue's rows are $row_height pixels high"
[ "$in_view" -ge 27 ] || fail "only $in_view rows of the catalogue in view"
echo "ok   the catalogue's rows are $row_height pixels high, $in_view of them in view"
click 60 $((first_band + 2 * row_height))
[ "$(cat "$program/浏览记录.txt")" = 3 ] || fail "a click on row 003 shows story $(cat "$program/浏览记录.txt")"
key --repeat 9 Down
shoot story12-gbk
pane story12-gbk gbk
key Down
shoot story13-utf8
pane story13-utf8 utf8
key Down
shoot story14-cp1252
pane story14-cp1252 cp1252
key Up Up
shoot story12-again

same_image gbk utf8 || fail "the GBK story does not show as its UTF-8 copy does (see $shots)"
! same_image gbk empty || fail "the GBK story left the pane empty"
! same_image gbk cp1252 || fail "the GBK story shows as code page 1252 would read it"
echo "ok   a GBK story without a mark shows as the same text from UTF-8 does (code page 936)"
[ "$(record_bytes "$program")" = "31 32" ] || fail "record after story 12: $(record_bytes "$program")"
echo "ok   record beside the exe: \"12\", one byte a digit, no mark"

# The three links, each at the stand-in browser with its exact address.
: > "$work/opened"
click 577 534 # 在线版
click 669 534 # 软件更新
click 240 532 # Wrenfold
wait_for 20 test "$(wc -l < "$work/opened")" -ge 3 || fail "links opened: $(cat "$work/opened")"
sleep 1
printf '%s\n' "http://$host/Data/Tessavorn/?qq=Tessavorn$version" "http://$host/?qq=Tessavorn$version" \
    "http://$host/Links/Go.asp?ID=NQ&qq=Tessavorn$version" > "$work/expected-links"
diff "$work/expected-links" "$work/opened" > /dev/null ||
    fail "links opened, against the expected: $(diff "$work/expected-links" "$work/opened")"
echo "ok   links: $(tr '\n' ' ' < "$work/opened")"

click 101 19 # the 关于 page tab
shoot about
# The focus goes from 软件更新 to the page tabs. The focused tab shows it by its
# border alone: inside it, the caption looks as it did.
key Tab
shoot about-focused
read -r x0 y0 x1 y1 < <(pixels about box 63,127,122)
[ -n "${y1:-}" ] || fail "no highlighted 关于 tab in $shots/about.png"
inside="$((x1 - x0 - 4))x$((y1 - y0 - 4))+$((x0 + 2))+$((y0 + 2))"
convert "$shots/about.png" -crop "$inside" +repage "$work/tab.png"
convert "$shots/about-focused.png" -crop "$inside" +repage "$work/tab-focused.png"
same_image tab tab-focused || fail "the focused 关于 tab draws a mark inside its border (see $shots/about-focused.png)"
echo "ok   the focused 关于 tab is marked by its border, nothing drawn through the caption"
click 33 19 # back to 内容

quit_reader
echo "ok   退出 ends the program with exit code 0"

# --- Second start: a record with a UTF-16 mark --------------------------------

printf '\xff\xfe1\x002\x00' > "$program/浏览记录.txt"
start_reader "$program"
shoot restored
# The focus is on 退出, not in the list: the restored row stands out all the same.
read -r against text _ < <(pixels restored highlight)
python3 -c "import sys; sys.exit(not (float('$against') >= 3 and float('$text') >= 3))" ||
    fail "the restored row stands out $against:1 from the list, its text $text:1 from it (see $shots/restored.png)"
echo "ok   the restored row, the focus elsewhere: $against:1 against the list, its text $text:1 on it"
# The list may have scrolled to show the row; the wheel takes it back to the top
# without touching the selection, so the highlight's place gives the row.
xdotool mousemove --window "$window" 90 200 click --repeat 20 --delay 50 4
xdotool mousemove --window "$window" 400 560
sleep 0.7
shoot restored-top
bands=$(highlight_centres restored-top)
[ "$(wc -w <<< "$bands")" = 1 ] || fail "after a record of 12, highlighted bands at: ${bands:-none}"
row=$(((bands - first_band + row_height / 2) / row_height))
[ "$row" = 12 ] || fail "a record of 12 highlights row $((row + 1)), not row 13"
echo "ok   a record of 12 with a UTF-16 mark highlights row 013"
click 60 45
[ "$(record_bytes "$program")" = "ff fe 31 00" ] || fail "record after story 1: $(record_bytes "$program")"
echo "ok   a later write keeps the UTF-16 mark: ff fe 31 00"
quit_reader

# --- A read-only record, and copies a killed write left ------------------------

# Windows keeps a read-only file from being written, and so does the reader,
# though the folder would let it put a new record in the old one's place. Wine
# shows a file without write permission as read-only. A copy of the record
# under the program's own name for it, holding a record, as a killed write
# leaves it, is removed by the next write; the user's own files of names like
# it, and a file under the program's name holding anything but a record, stay.
printf 5 > "$program/浏览记录.txt"
chmod 444 "$program/浏览记录.txt"
start_reader "$program"
click 60 53
quit_reader
[ "$(record_bytes "$program")" = "35" ] || fail "a read-only record of 5 became: $(record_bytes "$program")"
chmod 644 "$program/浏览记录.txt"
echo "ok   a read-only record is kept"
leftover="$program/浏览记录.txt.morrowick-new-AbCdEf12"
printf 7 > "$leftover"
users=(浏览记录.txt.AbCdEf 浏览记录.txt.backup 浏览记录.txt.2024v1 浏览记录.txt.morrowick-new-AbCdEf1 notes.txt.morrowick-new-AbCdEf12)
for name in "${users[@]}"; do printf 7 > "$program/$name"; done
printf 'my notes' > "$program/浏览记录.txt.morrowick-new-Notes123"
start_reader "$program"
click 60 53
quit_reader
[ "$(record_bytes "$program")" = "31" ] || fail "record after story 1: $(record_bytes "$program")"
[ ! -e "$leftover" ] || fail "the copy a killed write left is still there"
for name in "${users[@]}"; do
    [ "$(cat "$program/$name")" = 7 ] || fail "the user's file $name was removed or changed"
done
[ "$(cat "$program/浏览记录.txt.morrowick-new-Notes123")" = "my notes" ] || fail "a file holding notes was removed"
rm -f "${users[@]/#/$program/}" "$program/浏览记录.txt.morrowick-new-Notes123"
echo "ok   the copy a killed write left is removed at the next write; the user's files of names like it stay"

# --- A program folder deeper than 260 characters ------------------------------

deep=$work
for part in 1 2 3 4 5 6; do deep=$deep/folder-$part-of-a-deep-path-for-the-reader-xxxxxxxxxx; done
deep=$deep/Morrowick
mkdir -p "$(dirname "$deep")"
cp -r "$portable" "$deep"
# As Windows programs see it, on the drive Wine maps to the root (winepath cuts at 260).
windows_path="Z:${deep//\//\\}"
[ "${#windows_path}" -gt 260 ] || fail "the deep folder is only ${#windows_path} characters long"
start_reader "$deep"
click 60 45
shoot deep-story1
pane deep-story1 deep
same_image deep story1 || fail "story 1 from the deep folder does not show as it does from the short one"
[ "$(record_bytes "$deep")" = "31" ] || fail "record in the deep folder: $(record_bytes "$deep")"
quit_reader
echo "ok   a program folder of ${#windows_path} characters: story shown, record written"

# --- The licence, the notices and the read-me in the zip ----------------------

# The zip (which holds the folder's files, as checked above) carries the
# program's licence as in the source; the read-me as Notepad shows it right
# (UTF-8 with a byte-order mark, CR LF) under a name marked UTF-8, so that
# Windows shows it in Chinese; and, for every program file, the notices the
# index names for it.
python3 - "$portable.zip" "$(basename "$portable")" "$src/LICENSE" << 'EOF' || fail "the zip's licence, notices or read-me are not right"
import sys, zipfile
archive, top, licence = sys.argv[1:]
z = zipfile.ZipFile(archive)
files = {n[len(top) + 1:]: n for n in z.namelist() if n.startswith(top + "/") and not n.endswith("/")}
def read(name):
    if name not in files:
        sys.exit(f"no {name} in the zip")
    return z.read(files[name])
if read("LICENSE.txt") != open(licence, "rb").read():
    sys.exit("LICENSE.txt is not the source's LICENSE")
readme = read("使用说明.txt")
if not readme.startswith(b"\xef\xbb\xbf") or readme.count(b"\n") != readme.count(b"\r\n"):
    sys.exit("使用说明.txt is not UTF-8 with a byte-order mark and CR LF line ends")
if not z.getinfo(files["使用说明.txt"]).flag_bits & 0x800:
    sys.exit("使用说明.txt's name is not marked UTF-8 in the zip")
text = readme[3:].decode("utf-8")
for word in ("Project1.exe", "浏览记录.txt", "LICENSE.txt", "LICENSES"):
    if word not in text:
        sys.exit(f"使用说明.txt does not mention {word}")
index = {}
for line in read("LICENSES/README.txt").decode("utf-8").splitlines():
    fields = line.split()
    if fields:
        index.setdefault(fields[0], fields[1:])
programs = [name for name in sorted(files) if name.lower().endswith((".exe", ".dll"))]
for name in programs:
    if not index.get(name):
        sys.exit(f"{name} has no notices in LICENSES/README.txt")
    for notice in index[name]:
        read(notice if notice == "LICENSE.txt" else f"LICENSES/{notice}")
print(f"ok   zip: LICENSE.txt, 使用说明.txt, the notices of its {len(programs)} program files")
EOF

echo "PASS"
