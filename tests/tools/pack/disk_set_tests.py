#!/usr/bin/env python3
"""Disk sets end to end: ostrin-pack build --disks cuts the demo into a set,
list/test/extract judge a set and name a missing or foreign disk, and the
installer (the runner) asks for each disk in turn and installs the same
files as the one-file installer, with the key scripts of the table below.

    disk_set_tests.py --pack PACK --setup SETUP --demo DEMO_DIR --work DIR [packer|installer]
"""
import argparse
import filecmp
import shutil
import subprocess
import sys
from pathlib import Path

FAILURES = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        FAILURES.append(what)


def run(args, **kw):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, **kw)


def same_tree(left, right):
    """Both directory trees hold the same files with the same bytes."""
    lf = sorted(p.relative_to(left) for p in Path(left).rglob("*") if p.is_file())
    rf = sorted(p.relative_to(right) for p in Path(right).rglob("*") if p.is_file())
    return lf == rf and all(filecmp.cmp(left / f, right / f, shallow=False) for f in lf)


def build_set(opt, out, size, game=None, extra=()):
    game = game or opt.demo / "game"
    return run([opt.pack, "build", f"--disks={size}", "-o", out, "--list",
                opt.demo / "ORDER.TXT", *extra, game])


def packer_cases(opt, work):
    # Sizes down to a disk that holds little more than the load image: every
    # entry of the demo crosses some boundary at 360 KB, and at 100,000 bytes
    # the large ones cross several.
    demo = (opt.demo / "SETUP.EXE").read_bytes()
    last, pages = int.from_bytes(demo[2:4], "little"), int.from_bytes(demo[4:6], "little")
    image = (pages - 1) * 512 + (last or 512)
    archive = len(demo) - image
    for size, room in (("1440", 1457664), ("360", 362496), ("100000", 100000)):
        # Disk 1 holds what the load image leaves, each further disk its
        # room less the 16-byte header.
        disks = 1 + -(-(archive - (room - image)) // (room - 16))
        out = work / f"set{size}"
        made = build_set(opt, out, size)
        check(made.returncode == 0 and f"on {disks} disks" in made.stdout,
              f"build --disks={size}: {disks} disks ({made.stdout.strip()}{made.stderr.strip()})")
        limit = room
        names = [out / f"DISK{n}" / ("SETUP.EXE" if n == 1 else f"SETUP.{n:03d}")
                 for n in range(1, disks + 1)]
        check(all(p.is_file() and p.stat().st_size <= limit for p in names) and
              not (out / f"DISK{disks + 1}").exists(),
              f"--disks={size}: DISK1..{disks}, each at most {limit} bytes")
        tested = run([opt.pack, "test", out])
        check(tested.returncode == 0 and "12 entries, 0 failed" in tested.stdout,
              f"test of the {size} set: every entry intact")
        extracted = work / f"x{size}"
        got = run([opt.pack, "extract", out, extracted])
        check(got.returncode == 0 and same_tree(opt.demo / "game", extracted),
              f"extract of the {size} set: the demo's files")

    # A set with a disk gone, one of another set, one of the wrong number.
    base = work / "set360"
    other = work / "other"
    game = work / "othergame"
    shutil.copytree(opt.demo / "game", game)
    (game / "ZQ2.BAT").write_text("@echo another game\r\n")
    check(build_set(opt, other, "360", game).returncode == 0, "another game's set")
    bad_sets = (
        ("missing", lambda d: shutil.rmtree(d / "DISK3"), "disk 3 of 7 (", "is missing"),
        ("foreign", lambda d: shutil.copy(other / "DISK4" / "SETUP.004", d / "DISK4"),
         "disk 4 of 7 (", "is a disk of another set"),
        ("renumbered", lambda d: shutil.copy(d / "DISK6" / "SETUP.006",
                                             d / "DISK5" / "SETUP.005"),
         "disk 5 of 7 (", "is disk 6 of the set"),
        ("no disk 1", lambda d: shutil.rmtree(d / "DISK1"), "disk 1 is missing", ""),
    )
    for name, spoil, first, second in bad_sets:
        spoilt = work / f"bad-{name.replace(' ', '')}"
        shutil.copytree(base, spoilt)
        spoil(spoilt)
        for command in ("list", "test"):
            said = run([opt.pack, command, spoilt])
            check(said.returncode == 1 and first in said.stderr and second in said.stderr,
                  f"{command} of a set with {name}: named ({said.stderr.strip()})")

    # Usage errors, and the images.
    for args, why in ((["--disks=1.44M"], "--disks takes"), (["--images"], "--images needs"),
                      (["--disks=2000", "--images"], "--images needs a diskette size")):
        said = run([opt.pack, "build", "-o", work / "u", *args, opt.demo / "game"])
        check(said.returncode == 2 and why in said.stderr, f"build {' '.join(args)}: exit 2")
    small = run([opt.pack, "build", "--disks=20000", "-o", work / "tiny", opt.demo / "game"])
    check(small.returncode == 1 and "leaves no room" in small.stderr,
          "a disk smaller than the load image is refused")
    images = work / "images"
    made = build_set(opt, images, "1440", extra=["--images"])
    check(made.returncode == 0, "build --disks=1440 --images")
    for n in (1, 2):
        image = images / f"DISK{n}.IMG"
        name = "SETUP.EXE" if n == 1 else f"SETUP.{n:03d}"
        copy = work / f"from-image-{n}"
        listed = run(["mdir", "-i", image, "::"])
        copied = run(["mcopy", "-i", image, "::" + name, copy])
        check(image.stat().st_size == 1474560 and f"ZQ2 D{n}" in listed.stdout and
              copied.returncode == 0 and
              filecmp.cmp(copy, images / f"DISK{n}" / name, shallow=False),
              f"DISK{n}.IMG: a 1440 KB diskette labelled ZQ2 D{n} holding {name}")


# The installer's cases: the key script (SET stands for the set's
# directory), the exit code, and whether the files are the one-file
# installer's. Box texts the dumps must show at some wait.
INSTALLS = (
    ("install", "Enter\n!insert D SET/DISK2\nSpace\n", 0, True,
     ["Please insert Ostrin 2 disk 2"]),
    ("wrong disk, then the right one", "Enter\nSpace\n!insert D SET/DISK2\nEnter\n", 0, True,
     ["This is not the disk asked for."]),
    ("another game's disk 2", "Enter\n!insert D OTHER/DISK2\nSpace\n!insert D SET/DISK2\nx\n",
     0, True, ["This is not the disk asked for."]),
    ("no disk in the drive", "Enter\n!eject D\nSpace\n!insert D SET/DISK2\nr\n", 0, True,
     ["Drive is not ready (Drive D)"]),
    ("abort at the disk box", "Enter\nEsc\n", 1, False, ["Installation Aborted by user."]),
)


def installer_cases(opt, work):
    one = work / "one"
    one.mkdir()
    (work / "enter.keys").write_text("Enter\n")
    plain = run([opt.setup, "--drive", f"C={one}", "--keys", work / "enter.keys",
                 "--screens", work / "one-screens", opt.demo / "SETUP.EXE"])
    check(plain.returncode == 0, "the one-file installer installs")
    games = one / "GAMES" / "OSTRIN2"
    one_last = sorted((work / "one-screens").glob("*.txt"))[-1].read_text()

    disks = work / "set"
    other = work / "other"
    game = work / "othergame"
    shutil.copytree(opt.demo / "game", game)
    (game / "ZQ2.BAT").write_text("@echo another game\r\n")
    check(build_set(opt, disks, "1440").returncode == 0, "the demo as a 1440 KB set")
    check(build_set(opt, other, "1440", game).returncode == 0, "another game as a set")
    for name, keys, code, same, texts in INSTALLS:
        c = work / f"c-{name.replace(' ', '_').replace(',', '')}"
        c.mkdir()
        script = work / "disks.keys"
        script.write_text(keys.replace("SET", str(disks)).replace("OTHER", str(other)))
        screens = work / f"screens-{c.name}"
        got = run([opt.setup, "--drive", f"C={c}", "--keys", script, "--screens", screens,
                   disks / "DISK1" / "SETUP.EXE"])
        dumps = [p.read_text() for p in sorted(screens.glob("*.txt"))]
        check(got.returncode == code, f"{name}: exit code {code} (got {got.returncode} "
              f"{got.stderr.strip()})")
        check(all(any(t in d for d in dumps) for t in texts), f"{name}: shows {texts}")
        if same:
            check(same_tree(games, c / "GAMES" / "OSTRIN2") and dumps[-1] == one_last,
                  f"{name}: the one-file installer's files and closing screen")
        else:
            check("Please insert Ostrin 2 disk 2" in dumps[-2], f"{name}: asked for disk 2")
            left = [p for p in c.rglob("*") if p.is_file()]
            check(left and all(filecmp.cmp(p, games / p.relative_to(c / "GAMES" / "OSTRIN2"),
                                           shallow=False) for p in left),
                  f"{name}: only whole files left behind (the one cut by the disk removed)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pack", type=Path, required=True)
    parser.add_argument("--setup", type=Path, required=True)
    parser.add_argument("--demo", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("part", choices=["packer", "installer"])
    opt = parser.parse_args()
    work = opt.work / opt.part
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    (packer_cases if opt.part == "packer" else installer_cases)(opt, work)
    if FAILURES:
        print(f"{len(FAILURES)} failed")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
