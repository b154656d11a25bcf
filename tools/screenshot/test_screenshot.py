#!/usr/bin/python3
"""ostrin-screenshot: cell geometry, the ninth column and the colours; its
answers to bad input and outputs."""
import os
import subprocess
import sys
import tempfile

from PIL import Image

tool = sys.argv[1]
cells = bytearray(b"\x20\x07" * 2000)
cells[0:8] = bytes([0xDB, 0x1E, 0x20, 0x4F, 0xC4, 0x1E, ord("A"), 0x9E])

with tempfile.TemporaryDirectory() as work:
    dump = os.path.join(work, "screen.bin")
    png = os.path.join(work, "screen.png")
    with open(dump, "wb") as file:
        file.write(cells)
    subprocess.run([tool, dump, png], check=True)
    image = Image.open(png).convert("RGB")
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append("%s: %r, wanted %r" % (what, got, wanted))

    expect("size", image.size, (720, 400))
    yellow, blue, red, grey = (255, 255, 85), (0, 0, 170), (170, 0, 0), (170, 170, 170)
    # A full block fills all 9 x 16 pixels: 0xDB repeats its eighth column.
    expect("full block", {image.getpixel((x, y)) for x in range(9) for y in range(16)}, {yellow})
    expect("blank on red", {image.getpixel((x, y)) for x in range(9, 18) for y in range(16)}, {red})
    # The horizontal line runs on through the ninth column into the next cell.
    line = [y for y in range(16) if image.getpixel((18 + 3, y)) == yellow]
    expect("line drawn", len(line) > 0, True)
    expect("ninth column", [image.getpixel((18 + 8, y)) == yellow for y in line], [True] * len(line))
    # 'A' (blinking) shows its foreground; its ninth column stays background.
    a_pixels = {image.getpixel((27 + x, y)) for x in range(8) for y in range(16)}
    expect("letter colours", a_pixels, {yellow, blue})
    expect("letter ninth column", {image.getpixel((27 + 8, y)) for y in range(16)}, {blue})
    expect("rest of the screen", image.getpixel((400, 300)), (0, 0, 0))
    expect("grey unused", grey in a_pixels, False)

    # Help and version on stdout; bad input and unwritable outputs a message
    # (no traceback) and no picture left behind.
    short = os.path.join(work, "short.bin")
    with open(short, "wb") as file:
        file.write(cells[:3999])
    cases = [
        (["--help"], 0, "usage: ostrin-screenshot", ""),
        (["--version"], 0, "ostrin-screenshot 1.", ""),
        ([], 2, "", "usage: ostrin-screenshot"),
        ([dump, png, "extra"], 2, "", "usage: ostrin-screenshot"),
        ([os.path.join(work, "missing.bin"), png], 1, "", "cannot read"),
        ([short, os.path.join(work, "short.png")], 1, "", "is not a 4000-byte screen dump"),
        ([dump, os.path.join(work, "no", "such.png")], 1, "", "cannot write"),
        ([dump, work], 1, "", "cannot write " + work),
    ]
    for arguments, code, out, err in cases:
        result = subprocess.run([tool] + arguments, capture_output=True, text=True)
        expect("%s: exit code" % arguments, result.returncode, code)
        stdout_as_wanted = out in result.stdout if out else result.stdout == ""
        expect("%s: stdout" % arguments, stdout_as_wanted, True)
        expect("%s: stderr" % arguments, err in result.stderr and "Traceback" not in result.stderr, True)
    expect("files left", sorted(os.listdir(work)), ["screen.bin", "screen.png", "short.bin"])
    if failures:
        print("\n".join(failures))
        sys.exit(1)
