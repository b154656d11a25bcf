#!/usr/bin/env python3
"""Runs every key script of this folder through the runner and checks its
screen dumps, files and exit code.

A script's own comment lines say how to run it and what to expect:
  # runner: OPTIONS           extra runner options (--free C=..., --mono, ...)
  # setup: minimal            run the installer with an archive of the end
                              marker alone instead of the demo SETUP.EXE
  # expect exit N
  # expect screens N          number of dumps (one per keyboard wait and one
                              at the end)
  # expect screen S row R col C "TEXT"     characters from column C (code
                              page 437 bytes; \\xNN escapes)
  # expect screen S row R cols A-B attr 0xNN
  # expect file X:\\PATH       the file exists on the mapped drive
  # expect file X:\\PATH size N              ... and holds N bytes
  # expect file X:\\PATH text "TEXT"         ... and holds exactly TEXT (\\xNN
                              escapes, \\x0D\\x0A for a DOS line end)
S is a dump number from 0 or "last". Drive C: is a fresh directory. A script
without any expectation is refused, as is an expectation this runner cannot
read.
Usage: run_scenarios.py RUNNER [SCRIPT...]
"""
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent


def minimal_mz(path, runner):
    """The installer's own load image (the build's STUB.EXE, beside the
    runner's tools/ directory) with the end marker alone behind it."""
    stub = pathlib.Path(runner).resolve().parent.parent / "dos" / "STUB.EXE"
    path.write_bytes(stub.read_bytes() + b"\0")


def unescape(text):
    return re.sub(r"\\x([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), text).encode(
        "latin-1")


def run(runner, script):
    lines = script.read_text().splitlines()
    directives = [l[1:].strip() for l in lines if l.startswith("#")]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        drives = {"C": tmp / "c", "D": tmp / "d"}
        for d in drives.values():
            d.mkdir()
        command = [runner, "--keys", str(script), "--screens", str(tmp / "screens"),
                   "--drive", f"C={drives['C']}"]
        for d in directives:
            if d.startswith("runner:"):
                command += shlex.split(d[len("runner:"):])
            if d == "setup: minimal":
                minimal_mz(drives["D"] / "SETUP.EXE", runner)
                command.append(str(drives["D"] / "SETUP.EXE"))
        result = subprocess.run(command, capture_output=True, timeout=120)
        dumps = sorted((tmp / "screens").glob("*.bin"))
        pages = [p.read_bytes() for p in dumps]

        def page(which):
            return pages[-1] if which == "last" else pages[int(which)]

        if not any(d.split()[:1] == ["expect"] for d in directives):
            failures.append("no expectations: the script checks nothing")
        for d in directives:
            words = d.split()
            if words[:1] != ["expect"]:
                continue
            try:
                if words[1] == "exit":
                    if result.returncode != int(words[2]):
                        failures.append(f"exit {result.returncode}, want {words[2]}: "
                                        f"{result.stderr.decode(errors='replace')}")
                elif words[1] == "screens":
                    if len(pages) != int(words[2]):
                        failures.append(f"{len(pages)} screens, want {words[2]}")
                elif words[1] == "file":
                    m = re.match(r'file (\S+)(?: size (\d+)| text "(.*)")?$', d[len("expect "):])
                    if not m:
                        failures.append(f"unreadable: {d}")
                        continue
                    letter, rest = m.group(1)[0], m.group(1)[3:]
                    target = drives[letter].joinpath(*rest.split("\\"))
                    if not target.is_file():
                        failures.append(f"no file {m.group(1)}")
                    elif m.group(2) and target.stat().st_size != int(m.group(2)):
                        failures.append(f"{d}: {target.stat().st_size} bytes")
                    elif m.group(3) is not None and target.read_bytes() != unescape(m.group(3)):
                        failures.append(f"{d}: holds {target.read_bytes()!r}")
                elif words[1] == "screen":
                    m = re.match(r'screen (\S+) row (\d+) (col (\d+) "(.*)"|cols (\d+)-(\d+) '
                                 r'attr (0x[0-9A-Fa-f]+))$', d[len("expect "):])
                    if not m:
                        failures.append(f"unreadable: {d}")
                        continue
                    p = page(m.group(1))
                    row = int(m.group(2))
                    if m.group(4):
                        want = unescape(m.group(5))
                        at = (row - 1) * 160 + (int(m.group(4)) - 1) * 2
                        got = bytes(p[at:at + 2 * len(want):2])
                        if got != want:
                            failures.append(f"{d}: got {got!r}")
                    else:
                        attr = int(m.group(8), 16)
                        for column in range(int(m.group(6)), int(m.group(7)) + 1):
                            if p[(row - 1) * 160 + (column - 1) * 2 + 1] != attr:
                                failures.append(f"{d}: column {column} differs")
                                break
                else:
                    failures.append(f"unreadable: {d}")
            except (IndexError, ValueError) as error:
                failures.append(f"{d}: {error}")
    return failures


def main():
    runner = sys.argv[1]
    scripts = [pathlib.Path(s) for s in sys.argv[2:]] or sorted(HERE.glob("*.keys"))
    bad = 0
    for script in scripts:
        failures = run(runner, script)
        print(("FAIL " if failures else "ok   ") + script.name)
        for f in failures:
            print("     " + f)
        bad += bool(failures)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
