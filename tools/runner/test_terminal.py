#!/usr/bin/env python3
"""The runner in real terminals: each case starts it in a tmux pane of its
own (a tmux server on a socket of the case's, ended by the test), types with
send-keys and reads the screen with capture-pane.

    test_terminal.py RUNNER
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

RUNNER = os.path.abspath(sys.argv[1])
SOCKETS = []
WORK = tempfile.mkdtemp(prefix="ostrin-terminal-")


def tmux(*arguments, check=True, socket=None):
    return subprocess.run(["tmux", "-L", socket or SOCKETS[-1], "-f", "/dev/null", *arguments],
                          check=check, capture_output=True, text=True).stdout


def start(width, height, environment, arguments=""):
    """The runner in a fresh pane; the shell says its exit code after it."""
    drive_c = os.path.join(WORK, "c")
    shutil.rmtree(drive_c, ignore_errors=True)
    os.mkdir(drive_c)
    command = "%s %s --mute --drive C=%s 2>%s/stderr; echo EXIT=$?; sleep 60" % (
        RUNNER, arguments, drive_c, WORK)
    SOCKETS.append("ostrin-terminal-%d-%d" % (os.getpid(), len(SOCKETS)))
    tmux("new-session", "-d", "-x", str(width), "-y", str(height),
         *[a for name, value in environment.items() for a in ("-e", name + "=" + value)],
         "env " + " ".join("%s=%s" % item for item in environment.items()) + " " + command)


def screen(escapes=False):
    return tmux("capture-pane", "-p", "-S", "-60", *(["-e"] if escapes else []))


def wait_for(text, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        shown = screen()
        if text in shown:
            return shown
        time.sleep(0.1)
    raise AssertionError("never shown: %r\n%s" % (text, screen()))


def stderr():
    with open(os.path.join(WORK, "stderr")) as errors:
        return errors.read()


UTF8 = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}


def too_small_asks_for_80_by_25_then_shows_the_page():
    start(60, 20, UTF8)
    shown = wait_for("please make it larger.")
    assert "80 x 25" in shown and "This one is 60 x 20" in shown, shown
    assert "Ctrl-C quits" in shown, shown
    assert "Installation Program" not in shown, shown
    # A key typed meanwhile waits until the page it answers is shown.
    tmux("send-keys", "Enter")
    time.sleep(1)
    installed = os.path.join(WORK, "c", "GAMES", "OSTRIN2")
    assert not os.path.exists(installed)
    tmux("resize-window", "-x", "80", "-y", "25")
    shown = wait_for("Installation Program")
    assert "╔" in shown and "please make it larger" not in shown, shown
    shown = wait_for("EXIT=0")
    assert os.path.exists(os.path.join(installed, "README.DOC"))
    # Then the shell shows where the game went and how to play it.
    drive_c = os.path.join(WORK, "c")
    joined = shown.replace("\n", "")  # long lines wrap in the pane
    assert "The game is in C:\\GAMES\\OSTRIN2\\, on this machine " + installed in joined, shown
    assert ("dosbox -c 'mount C \"%s\"' -c 'C:' -c 'cd \\GAMES\\OSTRIN2' -c 'ZQ2'" % drive_c
            in joined), shown


def a_larger_terminal_shows_the_page_in_the_middle():
    start(100, 35, UTF8)
    rows = wait_for("Enter the full path").splitlines()
    # 10 columns and 5 rows to either side: the title row is the page's
    # first, the shaded background starts in column 10.
    title = [i for i, row in enumerate(rows) if "Installation Program" in row][0]
    assert title == 5, rows
    assert rows[title + 1].startswith(" " * 10 + "░"), rows
    tmux("send-keys", "Escape")
    wait_for("EXIT=1")


def plain_locale_draws_frames_with_the_line_drawing_set():
    start(80, 25, {"TERM": "xterm-256color", "LANG": "C", "LC_ALL": "C"})
    shown = wait_for("Enter the full path")
    frame = [row for row in shown.splitlines() if "Enter the full path" in row][0]
    # The corner, the line and the shade are the set's l, q and a, drawn
    # between the shift-out and shift-in that select it.
    assert frame.startswith("aaaalqqqq") and frame.endswith("qqqkaaaa"), frame
    assert "\x0e" in screen(escapes=True)
    tmux("send-keys", "Escape")
    shown = wait_for("EXIT=1")
    # The final screen, printed after curses, in ASCII.
    assert "+--------" in shown and ":::::" in shown, shown


def dumb_terminal_is_refused():
    start(80, 25, {"TERM": "dumb"})
    shown = wait_for("EXIT=")
    assert "EXIT=2" in shown, shown
    assert "cannot place the cursor" in stderr(), stderr()


def ctrl_c_while_unpacking_removes_the_file_and_keeps_the_screen():
    start(80, 25, UTF8, "--slow 40")
    wait_for("Enter the full path")
    tmux("send-keys", "Enter")
    shown = wait_for("PICTURES.DAT")
    tmux("send-keys", "C-c")
    shown = wait_for("EXIT=")
    assert "EXIT=130" in shown, shown
    assert "PICTURES.DAT" in shown, shown  # the last screen is still there
    errors = stderr()
    assert "the installation was interrupted" in errors, errors
    removed = os.path.join(WORK, "c", "GAMES", "OSTRIN2", "PICTURES.DAT")
    assert "removed the half-written " + removed in errors, errors
    assert not os.path.exists(removed)
    assert os.path.exists(os.path.join(WORK, "c", "GAMES", "OSTRIN2", "README.DOC"))


def final_screen_fits_the_terminal():
    # Made narrower while it unpacks (slowed down, so that it still is).
    start(80, 25, UTF8, "--slow 10")
    wait_for("Enter the full path")
    tmux("send-keys", "Enter")
    wait_for("Writing")
    tmux("resize-window", "-x", "70", "-y", "25")
    rows = wait_for("EXIT=", seconds=90).splitlines()
    bottom = [i for i, row in enumerate(rows) if "Copyright" in row][-1]
    # Cut at 70 columns: nothing wrapped onto the next line, which is the
    # blank line before where the game went.
    assert rows[bottom + 1] == "" and rows[bottom + 2].startswith("The game is in"), rows[bottom:]


CASES = [
    too_small_asks_for_80_by_25_then_shows_the_page,
    a_larger_terminal_shows_the_page_in_the_middle,
    plain_locale_draws_frames_with_the_line_drawing_set,
    dumb_terminal_is_refused,
    ctrl_c_while_unpacking_removes_the_file_and_keeps_the_screen,
    final_screen_fits_the_terminal,
]

failed = 0
try:
    for case in CASES:
        try:
            case()
            print("ok   " + case.__name__)
        except (AssertionError, subprocess.CalledProcessError) as error:
            failed += 1
            print("FAIL " + case.__name__ + "\n" + str(error))
finally:
    for socket in SOCKETS:
        tmux("kill-server", check=False, socket=socket)
    shutil.rmtree(WORK, ignore_errors=True)
print("%d passed, %d failed" % (len(CASES) - failed, failed))
sys.exit(1 if failed else 0)
