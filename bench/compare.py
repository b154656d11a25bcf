#!/usr/bin/env python3
"""Side by side in one run: `ostrin-pack test` against `lha t` on the same
packed streams, a full host install of the demo SETUP.EXE against `lha x` of
the same content, and the same for two trees of many small files (10,000 in
one directory; 1,000 sixteen directories deep). Prints the best and median
wall time of each."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def timed(command, cwd=None, before=None, runs=5):
    times = []
    for _ in range(runs):
        if before:
            before()
        start = time.perf_counter()
        result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        times.append(time.perf_counter() - start)
        if result.returncode != 0:
            sys.exit(f"{' '.join(command)} failed ({result.returncode}): "
                     f"{result.stderr.decode(errors='replace')}")
    return min(times), statistics.median(times)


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


def tree_rows(args, label, names):
    """The tree packed into an installer and an LHA archive: install against lha x."""
    work = os.path.join(args.work, label.replace(" ", "_"))
    shutil.rmtree(work, ignore_errors=True)
    small_files(os.path.join(work, "game"), names)
    setup = os.path.join(work, "SETUP.EXE")
    lzh = os.path.join(work, "GAME.LZH")
    subprocess.run([args.pack, "build", "-o", setup, os.path.join(work, "game")], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([args.pack, "lzh", setup, lzh], check=True, stdout=subprocess.DEVNULL)
    drive_c = os.path.join(work, "drive_c")
    lha_out = os.path.join(work, "lha_x")
    return [
        (f"install {label}",
         timed([args.setup, "--keys", args.keys, "--drive", f"C={drive_c}",
                "--free", "C=20000000", setup],
               before=fresh(drive_c), runs=args.runs)),
        (f"lha x {label}", timed([args.lha, "xq", lzh], cwd=lha_out, before=fresh(lha_out),
                                 runs=args.runs)),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--pack", required=True, help="ostrin-pack")
    parser.add_argument("--setup", required=True, help="ostrin-setup, the runner")
    parser.add_argument("--demo", required=True, help="the demo SETUP.EXE")
    parser.add_argument("--keys", required=True, help="key script that starts the install")
    parser.add_argument("--work", required=True, help="scratch directory")
    parser.add_argument("--lha", default="lha")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    for name in ("pack", "setup", "demo", "keys", "work"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    os.makedirs(args.work, exist_ok=True)
    lzh = os.path.join(args.work, "DEMO.LZH")
    subprocess.run([args.pack, "lzh", args.demo, lzh], check=True, stdout=subprocess.DEVNULL)
    unpacked = 15101013
    drive_c = os.path.join(args.work, "drive_c")
    lha_out = os.path.join(args.work, "lha_x")

    rows = [
        ("ostrin-pack test", timed([args.pack, "test", args.demo], runs=args.runs)),
        ("lha t", timed([args.lha, "t", lzh], runs=args.runs)),
        ("install (ostrin-setup)",
         timed([args.setup, "--keys", args.keys, "--drive", f"C={drive_c}",
                "--free", "C=20000000", args.demo],
               before=fresh(drive_c), runs=args.runs)),
        ("lha x", timed([args.lha, "xq", lzh], cwd=lha_out, before=fresh(lha_out),
                        runs=args.runs)),
    ]
    print(f"{'':24} {'best s':>8} {'median s':>9} {'MB/s':>8}")
    for name, (best, median) in rows:
        print(f"{name:24} {best:8.3f} {median:9.3f} {unpacked / best / 1e6:8.1f}")
    test_ratio = rows[1][1][0] / rows[0][1][0]
    install_ratio = rows[2][1][0] / rows[3][1][0]
    print(f"\nostrin-pack test is {test_ratio:.1f} x as fast as lha t (target: 3 x or more)")
    print(f"the install takes {install_ratio:.2f} of lha x's time (target: 0.5 or less)")

    trees = (("10000 files", wide_tree()), ("1000 deep", deep_tree()))
    tree_results = [(label, tree_rows(args, label, names))
                    for label, names in trees]
    print(f"\n{'':24} {'best s':>8} {'median s':>9}")
    for _, pair in tree_results:
        for name, (best, median) in pair:
            print(f"{name:24} {best:8.3f} {median:9.3f}")
    for label, pair in tree_results:
        ratio = pair[0][1][0] / pair[1][1][0]
        print(f"installing {label} takes {ratio:.2f} x lha x's time (target: 2 x or less)")


if __name__ == "__main__":
    main()
