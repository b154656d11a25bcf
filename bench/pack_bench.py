#!/usr/bin/env python3
"""The packer's own figures: packing 1,000 files of 4 KB against packing the
same bytes as one file, the GPL text's packed size, and the peak memory of
build, test and extract on a large file and on the demo. The inputs are cut
from the demo game's files, the same on every run."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

SMALL_FILES = 1000
SMALL_BYTES = 4096
GPL = "/usr/share/common-licenses/GPL-2"


def run(command):
    """Runs command; its wall time and CPU time (user and system) in seconds
    and its peak resident memory in KB, as GNU time reports them (a child
    forked from this process would count this process's memory too)."""
    report = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"pack_bench_{os.getpid()}.rss")
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", report] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({result.returncode}): "
                 f"{result.stderr.decode(errors='replace')}")
    with open(report) as f:
        user, system, peak = f.read().split()[-3:]
    os.remove(report)
    return seconds, float(user) + float(system), int(peak)


def timed(command, runs):
    """Best and median wall time, and the least CPU time, of runs runs."""
    results = [run(command) for _ in range(runs)]
    walls = [wall for wall, _, _ in results]
    return min(walls), statistics.median(walls), min(cpu for _, cpu, _ in results)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_inputs(demo, work):
    """1,000 slices of 4 KB spread over the demo's larger files, as 1,000
    files in ten directories and as one file; a file of 256 MB; the GPL."""
    source = b"".join(open(os.path.join(demo, name), "rb").read()
                      for name in ("OSTRIN2.EXE", "WORLD.DAT", "PICTURES.DAT", "README.DOC"))
    step = len(source) // SMALL_FILES
    slices = [source[i * step:i * step + SMALL_BYTES] for i in range(SMALL_FILES)]
    many, one = os.path.join(work, "many"), os.path.join(work, "one")
    for path in (many, one):
        shutil.rmtree(path, ignore_errors=True)
    for i, piece in enumerate(slices):
        write(os.path.join(many, f"D{i // 100:02}", f"F{i:04}.DAT"), piece)
    write(os.path.join(one, "ONE.DAT"), b"".join(slices))
    large = os.path.join(work, "large")
    if not os.path.exists(os.path.join(large, "LARGE.DAT")):
        pictures = bytearray(open(os.path.join(demo, "PICTURES.DAT"), "rb").read())
        os.makedirs(large, exist_ok=True)
        with open(os.path.join(large, "LARGE.DAT"), "wb") as f:
            for i in range(256 * 1024 * 1024 // len(pictures) + 1):
                pictures[0] = i & 255  # each copy a little different
                f.write(pictures)
    gpl = os.path.join(work, "gpl")
    shutil.rmtree(gpl, ignore_errors=True)
    write(os.path.join(gpl, "GPL-2"), open(GPL, "rb").read())
    return many, one, large, gpl


def packed_size(pack, exe, name):
    listing = subprocess.run([pack, "list", exe], check=True, capture_output=True, text=True)
    for line in listing.stdout.splitlines():
        fields = line.split()
        if fields and fields[0] == name:
            return int(fields[2])
    sys.exit(f"{name} not in {exe}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--pack", required=True, help="ostrin-pack")
    parser.add_argument("--demo-dir", required=True, help="the demo game's files")
    parser.add_argument("--demo", required=True, help="the demo SETUP.EXE")
    parser.add_argument("--work", required=True, help="scratch directory")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    pack, work = os.path.abspath(args.pack), os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    many, one, large, gpl = make_inputs(os.path.abspath(args.demo_dir), work)
    exe = lambda name: os.path.join(work, name + ".EXE")

    many_time = timed([pack, "build", "-o", exe("MANY"), many], args.runs)
    one_time = timed([pack, "build", "-o", exe("ONE"), one], args.runs)
    print(f"{'build':32} {'best s':>8} {'median s':>9} {'CPU s':>8}")
    print(f"{'1,000 files of 4 KB':32} {many_time[0]:8.3f} {many_time[1]:9.3f} {many_time[2]:8.2f}")
    print(f"{'the same bytes as one file':32} {one_time[0]:8.3f} {one_time[1]:9.3f} {one_time[2]:8.2f}")
    print(f"\nmany small files take {many_time[0] / one_time[0]:.2f} x the time of one file "
          f"(target: 3 x or less), {many_time[2] / one_time[2]:.2f} x its CPU time")
    many_packed = os.path.getsize(exe("MANY"))
    one_packed = os.path.getsize(exe("ONE"))
    print(f"installers: {many_packed:,} and {one_packed:,} bytes")

    run([pack, "build", "-o", exe("GPL"), gpl])
    print(f"GPL-2 packs to {packed_size(pack, exe('GPL'), 'GPL-2'):,} bytes (target: 6,650 or less)")

    print(f"\n{'peak memory':32} {'MB':>8} {'s':>8}")
    out = os.path.join(work, "extracted")
    large_size = os.path.getsize(os.path.join(large, "LARGE.DAT"))
    rows = [
        (f"build, one file of {large_size / 1e6:.0f} MB", [pack, "build", "-o", exe("LARGE"), large]),
        ("test, that installer", [pack, "test", exe("LARGE")]),
        ("extract, that installer", [pack, "extract", exe("LARGE"), out]),
        ("build, 1,000 files of 4 KB", [pack, "build", "-o", exe("MANY"), many]),
        ("build, the demo", [pack, "build", "-o", exe("DEMO"), os.path.abspath(args.demo_dir)]),
        ("test, the demo", [pack, "test", args.demo]),
        ("extract, the demo", [pack, "extract", args.demo, out]),
    ]
    for name, command in rows:
        shutil.rmtree(out, ignore_errors=True)
        seconds, _, peak = run(command)
        print(f"{name:32} {peak / 1024:8.1f} {seconds:8.2f}")
    shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
