#!/usr/bin/python3
"""A screen reader's view of the real window, through AT-SPI.

Starts the reader from a program folder of its own and reads what an
assistive technology reads: the catalogue list and its rows, the story pane's
text after a row is chosen by mouse and by keyboard, the buttons, the link,
the About page's label and the status bar's panels; how a large story's
replacement is told (in brief, never the whole story); and the story pane's
menu each time it opens (with its reading entries where the program reads
aloud). Every control that is shown has a name; the hidden fields are not
shown to it. Ends the program through the "退出" button's accessible action.

Needs a session bus with the accessibility bus running and an X display
(atspi_test.sh sets both up).
Usage: atspi_test.py PROGRAM-FOLDER UNIT1.UI WEB-HOST READS-ALOUD(ON/OFF)
"""
import os
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

import pyatspi
from gi.repository import GLib

APP_NAME = "Morrowick软件版"
TITLE = "Morrowick软件版1.0.20131113"

folder, form_file, host, reads_aloud = sys.argv[1:5]
READING_ENTRIES = ["朗读", "暂停", "继续", "停止朗读"]
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
    return condition


def pump():
    """Hands the events that came in to their listeners."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(what, probe, seconds=15):
    deadline = time.monotonic() + seconds
    while True:
        pump()
        value = probe()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.1)


def catalogue_rows():
    """The rows as the form definition lists them, which the window shows."""
    form = ET.parse(form_file).getroot()
    box = form.find(".//widget[@name='ListBox1']")
    return [item.find("./property[@name='text']/string").text for item in box.findall("./item")]


def story_text(n):
    """A story as the pane holds it: decoded, paragraphs separated by LF."""
    name = f"0{n}.txt" if n < 100 else f"{n}.txt"
    with open(os.path.join(folder, "txt", name), "rb") as f:
        return f.read().decode("utf-8-sig").replace("\r\n", "\n")


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def find_all(root, role, name=None):
    return [n for n in walk(root) if n.getRole() == role and (name is None or n.name == name)]


def the_one(root, role, name):
    found = find_all(root, role, name)
    check(len(found) == 1, f"one {pyatspi.Accessible.getRoleName(found[0]) if found else role} named '{name}'"
          f" (found {len(found)})")
    return found[0] if found else None


def shown(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def pane_text(pane):
    text = pane.queryText()
    return text.getText(0, text.characterCount)


def click(node):
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)


# What the window announces, as a screen reader hears it: a popup menu is not
# among the application's children, only in its events.
announced = []


def on_event(event):
    try:
        announced.append((event.type, event.source))
    except Exception:  # an event without a valid source announces nothing
        announced.append((event.type, None))


def listen(seconds, until=None):
    """Takes in events for the seconds given, or until until() holds."""
    deadline = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < deadline:
        while context.iteration(False):
            pass
        if until is not None and until():
            return
        time.sleep(0.05)


def popup_menus():
    return [source for kind, source in announced
            if kind == "object:state-changed:showing" and source is not None
            and source.getRole() == pyatspi.ROLE_POPUP_MENU]


def entry_name(node):
    """A menu entry's name without the keys after a tab; None where it can't be read."""
    try:
        return node.name.split("\t")[0]
    except Exception:
        return None


def pane_menu(pane):
    """Opens the story pane's menu with a right click and presses Down in it.
    Returns the names of its entries (separators left out) and of the entry
    Down announced, or None for either that was not announced; closes it."""
    x, y, w, h = pane.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    announced.clear()
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "3"], check=True)
    # The menu finds the speech engine as it opens, which takes a while in a
    # sanitized build; then its entries have a moment to be announced.
    listen(20, until=lambda: bool(popup_menus()))
    listen(0.5)
    menus = popup_menus()
    entries = None
    if menus:
        try:
            entries = [entry_name(c) for c in children(menus[-1])
                       if c is None or c.getRole() != pyatspi.ROLE_SEPARATOR]
        except Exception:
            entries = []
    announced.clear()
    subprocess.run(["xdotool", "key", "Down"], check=True)
    listen(1)
    focused = [source for kind, source in announced if kind == "object:state-changed:focused"]
    down = entry_name(focused[-1]) if focused and focused[-1] is not None else None
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    listen(0.5)
    return entries, down


def find_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and app.name == APP_NAME:
            return app
    return None


# Story 3 is large: 300,000 characters on 3,000 lines.
LARGE = 300000
with open(os.path.join(folder, "txt", "03.txt"), "wb") as f:
    f.write(b"\xef\xbb\xbf" + ("长" * 99 + "\r\n").encode("utf-8") * (LARGE // 100))
# What a replacement may tell at most.
BRIEF = 4096

# No speech service to reach: reading aloud is then offered but unavailable,
# and no service is started for the test.
env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
           SPEECHD_ADDRESS="unix_socket:" + os.path.join(folder, "no-speech-service"))
program = subprocess.Popen([os.path.join(folder, "morrowick")], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
try:
    app = wait_for("the application", find_application)
    if not check(app is not None, f"an application named '{APP_NAME}' on the accessibility bus"):
        sys.exit(1)
    frame = wait_for("the window", lambda: next((c for c in children(app) if c.name == TITLE), None))
    if not check(frame is not None, f"its window is named '{TITLE}'"):
        sys.exit(1)

    # The catalogue: a list whose rows are read as the window shows them.
    rows = catalogue_rows()
    check(len(rows) == 202 and rows[0] == "001.Morrowick介绍", "the form definition lists 202 rows from 001")
    catalogue = the_one(frame, pyatspi.ROLE_LIST, "故事目录")
    if catalogue is not None:
        check(catalogue.description != "", "the catalogue has a description")
        items = children(catalogue)
        names = [item.name for item in items]
        check(names == rows, f"the list's {len(items)} rows read as the catalogue ({names[:2]}...)")
        check(all(item.getRole() == pyatspi.ROLE_LIST_ITEM for item in items), "every row is a list item")

    # The story pane: empty before a choice, then the chosen story's text.
    pane = the_one(frame, pyatspi.ROLE_TEXT, "故事内容")
    if pane is not None and catalogue is not None:
        check(pane_text(pane) == "", "the pane is empty before a row is chosen")
        click(items[0])
        story1 = story_text(1)
        check(wait_for("story 1", lambda: pane_text(pane) == story1), "a click on row 001 puts story 1 in the pane")
        check(items[0].getState().contains(pyatspi.STATE_SELECTED), "row 001 is read as selected")
        subprocess.run(["xdotool", "key", "Down"], check=True)
        story2 = story_text(2)
        check(wait_for("story 2", lambda: pane_text(pane) == story2), "the Down key puts story 2 in the pane")
        check(items[1].getState().contains(pyatspi.STATE_SELECTED)
              and not items[0].getState().contains(pyatspi.STATE_SELECTED), "row 002 is read as selected now")
        with open(os.path.join(folder, "浏览记录.txt"), encoding="utf-8") as record:
            check(record.read() == "2", "the record holds story 2")

        # A large story comes into the pane and goes again: a screen reader
        # hears of each replacement in brief, never the whole story (nor as
        # many blanks), and reads the text it wants from the pane.
        events = []

        def keep(event):
            if event.source == pane:
                events.append((event.type, event.detail1, event.detail2, len(event.any_data or "")))

        pyatspi.Registry.registerEventListener(keep, "object:text-changed")
        subprocess.run(["xdotool", "key", "Down"], check=True)
        large = story_text(3)
        check(wait_for("story 3", lambda: pane_text(pane) == large, 60), "the Down key puts the large story 3 in")
        subprocess.run(["xdotool", "key", "Down"], check=True)
        story4 = story_text(4)
        check(wait_for("story 4", lambda: pane_text(pane) == story4), "the Down key puts story 4 in")
        pump()
        pyatspi.Registry.deregisterEventListener(keep, "object:text-changed")
        deleted = [e for e in events if e[0].startswith("object:text-changed:delete")]
        at_start = [e for e in events if e[0].startswith("object:text-changed:insert") and e[1] == 0]
        check(len(deleted) >= 2 and len(at_start) >= 2,
              f"each replacement is told as text deleted and inserted at the start ({events[:6]})")
        check(all(e[2] <= BRIEF and e[3] <= BRIEF for e in events),
              f"each change is told in at most {BRIEF} characters ({[e[2] for e in events][:10]})")

    # The pane's menu is whole each time it opens: every entry has a name, the
    # reading entries too, and Down announces the entry it moves to.
    if pane is not None:
        pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing",
                                               "object:state-changed:focused")
        for time_opened in ("first", "second", "third"):
            entries, down = pane_menu(pane)
            if not check(entries is not None, f"the pane's menu is announced as it opens a {time_opened} time"):
                continue
            check(entries and all(entries), f"every entry of the menu opened a {time_opened} time has a name"
                  f" ({entries})")
            if reads_aloud == "ON":
                check(all(entry in entries for entry in READING_ENTRIES),
                      f"the menu opened a {time_opened} time names its reading entries ({entries})")
            check(bool(down), f"Down in the menu opened a {time_opened} time announces an entry ({down})")

    # The buttons by their names, each with a description and an action.
    buttons = {}
    for name in ("在线版", "软件更新", "退出"):
        button = the_one(frame, pyatspi.ROLE_PUSH_BUTTON, name)
        if button is not None:
            buttons[name] = button
            check(button.description != "", f"button '{name}' has a description")
            check(button.queryAction().nActions > 0, f"button '{name}' has an action")

    link = the_one(frame, pyatspi.ROLE_LABEL, "Wrenfold 推广链接")
    if link is not None:
        check(link.description != "", "the link has a description")
    about = the_one(frame, pyatspi.ROLE_LABEL, f"Larkspindle {host}")
    if about is not None:
        check(about.description != "", "the About label has a description")

    # The status bar's panels are read with their texts.
    bar = the_one(frame, pyatspi.ROLE_STATUS_BAR, "状态栏")
    if bar is not None:
        panels = [c.name for c in children(bar)]
        check(panels == ["欢迎使用Morrowick软件版", "共202条信息"], f"the status bar's panels read {panels}")

    # Every control shown has a name; the hidden fields are not shown.
    controls = (pyatspi.ROLE_LIST, pyatspi.ROLE_TEXT, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_LABEL,
                pyatspi.ROLE_STATUS_BAR, pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_PAGE_TAB)
    unnamed = [n.getRoleName() for n in walk(frame) if n.getRole() in controls and shown(n) and not n.name]
    check(unnamed == [], f"every control shown has a name (unnamed: {unnamed})")
    hidden = [n for n in find_all(frame, pyatspi.ROLE_TEXT) if n.name != "故事内容"]
    check(len(hidden) == 2 and not any(shown(n) for n in hidden), "the two hidden fields are not shown")

    # "退出" through its accessible action ends the program with 0.
    if "退出" in buttons:
        buttons["退出"].queryAction().doAction(0)
        try:
            status = program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, f"the program ends with 0 after 退出's action (got {status})")
finally:
    if program.poll() is None:
        program.kill()
        program.wait()

if failures:
    print("FAIL: " + "; ".join(failures), file=sys.stderr)
    sys.exit(1)
print("PASS")
