#!/usr/bin/python3
"""ostrin-screenshot: cell geometry, the ninth column and the colours."""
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
    if failures:
        print("\n".join(failures))
        sys.exit(1)
