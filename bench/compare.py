#!/usr/bin/env python3
"""Side by side in one run: `ostrin-pack test` against `lha t` on the same
packed streams, a full host install of the demo SETUP.EXE against `lha x` of
the same content, the same for two small archives (100 small files; 1 MB of
the demo's files, text and binary) and for two trees of many small files
(10,000 in one directory; 1,000 sixteen directories deep), and the install's
peak memory for the demo and for an archive of 100,000 files. The two sides
of a comparison run in turn, one run each, so that a change in the machine's
load falls on both. Prints the best and median wall time of each and every
figure against its goal (an install's time by the medians)."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(command, cwd=None, before=None):
    """Wall time of one run of command."""
    if before:
        before()
    start = time.perf_counter()
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({result.returncode}): "
                 f"{result.stderr.decode(errors='replace')}")
    return elapsed


def peak_memory(command, cwd=None, before=None):
    """Peak resident memory of one run of command, in bytes, by GNU time (a
    child's own count would include the interpreter it was forked from)."""
    if before:
        before()
    with tempfile.NamedTemporaryFile(mode="r") as report:
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command,
                                cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if result.returncode != 0:
            sys.exit(f"{' '.join(command)} failed ({result.returncode}): "
                     f"{result.stderr.decode(errors='replace')}")
        return int(report.read().split()[-1]) * 1024


def timed_pair(first, second, runs):
    """Each of two runs (command, cwd, before) in turn, runs times: the best
    and median wall time of each."""
    times = ([], [])
    for _ in range(runs):
        for side, (command, cwd, before) in enumerate((first, second)):
            times[side].append(run_once(command, cwd, before))
    return [(min(t), statistics.median(t)) for t in times]


def against(label, value, goal, unit=" x", lower_is_better=True):
    met = value <= goal if lower_is_better else value >= goal
    return (f"{label}: {value:.2f}{unit} (goal: {'at most' if lower_is_better else 'at least'} "
            f"{goal}{unit}) {'met' if met else 'NOT MET'}")


def against_runs(label, ours, theirs, goal):
    """A time against the goal by the medians of runs in turn (the best
    run of either side is one lucky moment, the median its usual time),
    the ratio of the best runs beside it."""
    line = against(label, ours[1] / theirs[1], goal)
    return line.replace(" (goal:", f", best runs {ours[0] / theirs[0]:.2f} x (goal:", 1)


def fresh(path):
    def make():
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
    return make


def small_files(root, names):
    """One file of 200-1200 bytes of text for each relative name, the same
    on every run."""
    for index, name in enumerate(names):
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        line = f"file {index:05d} of the tree, line after line of plain text\r\n".encode()
        with open(path, "wb") as out:
            out.write(line * (4 + index % 20))


def wide_tree():
    return [f"F{i:07d}.DAT" for i in range(10000)]


def deep_tree():
    # Ten branches of sixteen levels, a hundred files at the bottom of each.
    return [os.path.join(f"B{branch}", *["L"] * 15, f"F{i:04d}.DAT")
            for branch in range(10) for i in range(100)]


def packed_tree(args, label, fill):
    """A tree made by fill(root) packed into an installer and an LHA archive
    of the same streams: (work directory, SETUP.EXE, the .lzh)."""
    work = os.path.join(args.work, label.replace(" ", "_"))
    shutil.rmtree(work, ignore_errors=True)
    fill(os.path.join(work, "game"))
    setup = os.path.join(work, "SETUP.EXE")
    lzh = os.path.join(work, "GAME.LZH")
    subprocess.run([args.pack, "build", "-o", setup, os.path.join(work, "game")], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([args.pack, "lzh", setup, lzh], check=True, stdout=subprocess.DEVNULL)
    return work, setup, lzh


def install_run(args, setup, drive_c, free=20000000):
    return ([args.setup, "--keys", args.keys, "--drive", f"C={drive_c}", "--free",
             f"C={free}", setup], None, fresh(drive_c))


def lha_run(args, lzh, out):
    return ([args.lha, "xq", lzh], out, fresh(out))


def install_against_lha(args, work, setup, lzh, runs=None):
    return timed_pair(install_run(args, setup, os.path.join(work, "drive_c")),
                      lha_run(args, lzh, os.path.join(work, "lha_x")), runs or args.runs)


# The small archives install in a few milliseconds, where the best of five
# runs hangs on one lucky run of either side: they take ten times the runs.
SMALL_RUNS_FACTOR = 10


def mixed_megabyte(demo_dir):
    """1 MB of the demo's files: the small ones whole, and the rest cut from
    the start of its two data files, half and half."""
    def fill(root):
        os.makedirs(root)
        large = ("WORLD.DAT", "PICTURES.DAT")
        small = sorted(name for name in os.listdir(demo_dir) if name not in large)
        total = 0
        for name in small:
            shutil.copyfile(os.path.join(demo_dir, name), os.path.join(root, name))
            total += os.path.getsize(os.path.join(root, name))
        rest = (1 << 20) - total
        for index, name in enumerate(large):
            size = rest // 2 + (rest % 2 if index else 0)
            with open(os.path.join(demo_dir, name), "rb") as source:
                data = source.read(size)
            with open(os.path.join(root, name), "wb") as out:
                out.write(data)
    return fill


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--pack", required=True, help="ostrin-pack")
    parser.add_argument("--setup", required=True, help="ostrin-setup, the runner")
    parser.add_argument("--demo", required=True, help="the demo SETUP.EXE")
    parser.add_argument("--demo-dir", required=True, help="the demo's files")
    parser.add_argument("--keys", required=True, help="key script that starts the install")
    parser.add_argument("--work", required=True, help="scratch directory")
    parser.add_argument("--lha", default="lha")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    for name in ("pack", "setup", "demo", "demo_dir", "keys", "work"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    os.makedirs(args.work, exist_ok=True)
    lzh = os.path.join(args.work, "DEMO.LZH")
    subprocess.run([args.pack, "lzh", args.demo, lzh], check=True, stdout=subprocess.DEVNULL)
    unpacked = 15101013
    goals = []

    test, lha_t = timed_pair(([args.pack, "test", args.demo], None, None),
                             ([args.lha, "t", lzh], None, None), args.runs)
    install, lha_x = install_against_lha(args, args.work, args.demo, lzh)
    rows = [("ostrin-pack test", test), ("lha t", lha_t), ("install (ostrin-setup)", install),
            ("lha x", lha_x)]
    print(f"{'':28} {'best s':>8} {'median s':>9} {'MB/s':>8}")
    for name, (best, median) in rows:
        print(f"{name:28} {best:8.3f} {median:9.3f} {unpacked / best / 1e6:8.1f}")
    goals.append(against("ostrin-pack test against lha t, speed", lha_t[0] / test[0], 3,
                         lower_is_better=False))
    goals.append(against_runs("demo install, time against lha x", install, lha_x, 0.25))

    small = (("100 small files", lambda root: small_files(root, [f"F{i:04d}.DAT"
                                                                  for i in range(100)])),
             ("1 MB mixed", mixed_megabyte(args.demo_dir)))
    trees = (("10000 files", lambda root: small_files(root, wide_tree())),
             ("1000 deep", lambda root: small_files(root, deep_tree())))
    print(f"\n{'':28} {'best s':>8} {'median s':>9}")
    for group, goal, runs in ((small, 1.0, args.runs * SMALL_RUNS_FACTOR),
                              (trees, 2.0, args.runs)):
        for label, fill in group:
            ours, theirs = install_against_lha(args, *packed_tree(args, label, fill), runs)
            print(f"{'install ' + label:28} {ours[0]:8.3f} {ours[1]:9.3f}")
            print(f"{'lha x ' + label:28} {theirs[0]:8.3f} {theirs[1]:9.3f}")
            goals.append(against_runs(f"install of {label}, time against lha x", ours, theirs,
                                      goal))

    # Peak memory: the demo, and 100,000 files in a hundred directories.
    many = packed_tree(args, "100000 files", lambda root: small_files(
        root, [os.path.join(f"D{i // 1000:03d}", f"F{i % 1000:04d}.DAT")
               for i in range(100000)]))
    peaks = []
    for label, setup in (("the demo", args.demo), ("100,000 files", many[1])):
        peak = peak_memory(*install_run(args, setup, os.path.join(args.work, "drive_c"),
                                        free=400000000))
        peaks.append(peak / 1e6)
        print(f"peak memory, install of {label}: {peak / 1e6:.1f} MB")
    goals.append(against("peak memory of the installs, the larger", max(peaks), 8, " MB"))
    goals.append(against("peak memory, 100,000 files against the demo", peaks[1] / peaks[0],
                         1.25))

    print("\nAgainst the goals:")
    for line in goals:
        print("  " + line)


if __name__ == "__main__":
    main()
