#!/usr/bin/env python3
"""The demo install on DOS: SETUP.EXE in a headless DOSBox at a fixed CPU
speed (cycles=fixed 20000, core=normal), one Enter at the path prompt.

Three runs. The first gives the figure: TICKS.COM reads the BIOS tick count
and the emulated cycle counter right before SETUP.EXE starts and right after
it ends. The second runs without an FM chip: the difference is the music's
share (the timer interrupt and its register writes). The third runs under
SAMPLER.COM, which notes the interrupted address 8192 times a second of
emulated time; addr2line names the routines of every sampled address
(inlined ones included), and the samples, scaled to the time without the
music, give the rest of the breakdown. (The music's interrupt runs with
interrupts disabled, so its samples fall on whatever it interrupted, in
proportion.) The emulated machine runs the same instructions in every run,
so the figures come out the same every time.

Every run must leave the demo's files byte-identical on C:."""

import argparse
import collections
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

TICKS_PER_SECOND = 1193182 / 65536
CYCLES_PER_SECOND = 20000 * 1000
SAMPLES_PER_SECOND = 8192

# The parts of the breakdown: routines by the innermost name addr2line gives.
PARTS = [
    ("lh5 decoding: code tables", ("build_lookup", "read_aux_lengths", "read_symbol_lengths",
                                   "read_block_header", "decode_header_slow", "table_broken")),
    ("lh5 decoding: symbols and copies", ("decode_run", "decode_block", "copy_pending", "copy_match",
                                          "walk_tree", "consume", "fill_bits", "get_bits",
                                          "init_bits", "decode_start", "decode_status", "next_packed_byte",
                                          "lh5_")),
    ("packed bytes (read-ahead block)", ("read_packed_byte", "refill_read_block", "decode_fetch_slow", "read_ahead")),
    ("CRC-16", ("crc16",)),
    ("writes (write-behind copy, output stream)", ("write_output", "flush_output", "write_file", "finish_file", "far_copy",
                                                  "stream_write", "write_behind")),
    ("screen (progress, status word, file list)", ("con_", "put_", "fill_cells", "show_",
                                                   "scroll_file_list", "video", "draw_box",
                                                   "box_row")),
    ("BIOS and DOS calls (the register gateway)", ("intcall", "regs_init", "dos_call",
                                                  "video_call")),
]
OTHER = "everything else in the program"
OUTSIDE = "outside the program (DOS, BIOS, KEYHELP)"


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def dosbox_run(work, setup, tools, keys, sampled=False, fm=True):
    """Runs the install once in work/; returns the directory of drive C:."""
    shutil.rmtree(work, ignore_errors=True)
    c, d, y = (os.path.join(work, name) for name in ("c", "d", "y"))
    for path in (c, d, y):
        os.makedirs(path)
    shutil.copy(setup, os.path.join(d, "SETUP.EXE"))
    for name, path in tools.items():
        shutil.copy(path, os.path.join(y, name))
    write(os.path.join(y, "KEYS.BIN"), keys)
    # KEYHELP stands down at the first program exit, so the first reading
    # comes before it is loaded (its loading takes a few thousand cycles).
    lines = ["d:", "Y:\\TICKS Y:\\T0.TXT", "Y:\\KEYHELP Y:\\"]
    if sampled:
        lines.append("Y:\\SAMPLER")
    lines += ["SETUP.EXE", "Y:\\TICKS Y:\\T1.TXT"]
    if sampled:
        lines.append("Y:\\SAMPLER Y:\\PROF.BIN")
    lines.append("exit")
    conf = ("[sdl]\noutput=surface\n[dosbox]\nmachine=svga_s3\nmemsize=16\n"
            "[cpu]\ncore=normal\ncycles=fixed 20000\n[mixer]\nnosound=true\n"
            f"[sblaster]\noplmode={'opl2' if fm else 'none'}\n[autoexec]\n"
            f"mount c {c}\nmount d {d}\nmount y {y}\n" + "\n".join(lines) + "\n")
    with open(os.path.join(work, "dosbox.conf"), "w") as out:
        out.write(conf)
    env = dict(os.environ, HOME=work, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    with open(os.path.join(work, "dosbox.log"), "wb") as log:
        subprocess.run(["dosbox", "-conf", os.path.join(work, "dosbox.conf")], env=env,
                       stdout=log, stderr=subprocess.STDOUT, timeout=600, check=True)
    return c, y


def readings(y):
    """(BIOS ticks, emulated cycles) at start and at exit."""
    result = []
    for name in ("T0.TXT", "T1.TXT"):
        path = os.path.join(y, name)
        if not os.path.exists(path):
            sys.exit(f"no {name}: the run did not get that far")
        ticks, cycles = open(path).read().split()
        result.append((int(ticks, 16), int(cycles, 16)))
    return result


def check_files(c, game):
    """Every file of the demo on C:, byte for byte, and the boot files."""
    installed = os.path.join(c, "GAMES", "OSTRIN2")
    if not os.path.isdir(installed):
        sys.exit(f"nothing installed in {installed}")
    present = {name.upper(): name for name in os.listdir(installed)}
    for name in sorted(os.listdir(game)):
        found = present.get(name.upper())
        if found is None:
            sys.exit(f"{name} is missing on C:")
        with open(os.path.join(game, name), "rb") as a, \
                open(os.path.join(installed, found), "rb") as b:
            if a.read() != b.read():
                sys.exit(f"{name} differs on C:")
    for name in ("CONFIG.QZI", "AUTOEXEC.QZI", "MAKEBOOT.BAT"):
        if name not in present:
            sys.exit(f"{name} is missing on C:")


def routine_chains(elf, addresses):
    """The routines at every address, innermost first: inlined ones, then
    the routines they were inlined into."""
    if not addresses:
        return {}
    output = subprocess.run(["addr2line", "-e", elf, "-f", "-i", "-C", "-a"] +
                            [hex(a) for a in addresses], check=True, capture_output=True,
                            text=True).stdout.splitlines()
    # Per address: the address, then a name line and a file:line line for
    # every level of inlining.
    chains, chain, level = {}, None, 0
    for line in output:
        if re.fullmatch(r"0x[0-9a-f]{8}", line):
            chain = chains.setdefault(int(line, 16), [])
            level = 0
        elif chain is not None:
            if level % 2 == 0:
                # "(anonymous namespace)::name" is named by its last part.
                name = line.replace("(anonymous namespace)::", "")
                chain.append(name.split("(")[0].split(" [")[0].strip())
            level += 1
    return chains


def part_of(chain):
    for name in chain:
        for part, prefixes in PARTS:
            if any(name.startswith(prefix) for prefix in prefixes):
                return part
    return OTHER


def profile(y, elf):
    data = open(os.path.join(y, "PROF.BIN"), "rb").read()
    if data[:8] != b"OSTRPROF":
        sys.exit("PROF.BIN is not a profile")
    inside, bios, other, _cs = struct.unpack_from("<IIIH", data, 8)
    counts = struct.unpack_from("<32768H", data, 22)
    sampled = {2 * i: n for i, n in enumerate(counts) if n}
    chains = routine_chains(elf, sorted(sampled))
    parts = collections.Counter()
    routines = collections.Counter()
    for address, n in sampled.items():
        chain = chains.get(address) or ["?"]
        parts[part_of(chain)] += n
        routines[chain[0]] += n
    parts[OUTSIDE] += bios + other
    return parts, routines, inside + bios + other


# The goals: the install at a quarter of the classic hand-written extractor
# on the same streams (about 5.2 s at this speed), never slower than the
# 8.29 s it took before, in a load image of at most 32 KB.
GOAL_SECONDS = 5.2
BEFORE_SECONDS = 8.29
BEFORE_CYCLES = 165935815  # the same, in emulated cycles
LOAD_IMAGE_LIMIT = 32768


def load_image_bytes(setup):
    """Where the MZ header says the load image ends."""
    with open(setup, "rb") as exe:
        last_page, pages = struct.unpack("<HH", exe.read(6)[2:6])
    return (pages - 1) * 512 + (last_page or 512)


def print_goals(seconds, cycles, setup):
    image = load_image_bytes(setup)
    rows = [
        (f"install {seconds:.2f} s against at most {GOAL_SECONDS} s (a quarter of the "
         "hand-written extractor)", seconds <= GOAL_SECONDS),
        (f"install {cycles:,} cycles against the {BEFORE_CYCLES:,} ({BEFORE_SECONDS} s) before "
         "(must not grow)", cycles <= BEFORE_CYCLES),
        (f"load image {image:,} bytes against at most {LOAD_IMAGE_LIMIT:,}",
         image <= LOAD_IMAGE_LIMIT),
    ]
    print("\nAgainst the goals:")
    for text, met in rows:
        print(f"  {text}: {'met' if met else 'NOT MET'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--setup", required=True, help="the demo SETUP.EXE")
    parser.add_argument("--elf", required=True, help="the load image's ELF file, for names")
    parser.add_argument("--game", required=True, help="the demo game's files")
    parser.add_argument("--keyhelp", required=True)
    parser.add_argument("--ticks", required=True)
    parser.add_argument("--sampler", required=True)
    parser.add_argument("--work", help="scratch directory (default: a temporary one)")
    parser.add_argument("--top", type=int, default=12, help="routines listed")
    parser.add_argument("--figure-only", action="store_true", help="the first run alone")
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="ostrin-bench-dos-")
    tools = {"KEYHELP.COM": args.keyhelp, "TICKS.COM": args.ticks,
             "SAMPLER.COM": args.sampler}
    keys = struct.pack("<H", 0x1C0D)  # Enter: the default path as it stands

    c, y = dosbox_run(os.path.join(work, "timed"), args.setup, tools, keys)
    check_files(c, args.game)
    (t0, c0), (t1, c1) = readings(y)
    seconds = (t1 - t0) / TICKS_PER_SECOND
    cycles = c1 - c0

    if args.figure_only:
        print(f"{seconds:.2f} s ({t1 - t0} ticks), {cycles:,} cycles")
        print_goals(seconds, cycles, args.setup)
        return

    c, y = dosbox_run(os.path.join(work, "silent"), args.setup, tools, keys, fm=False)
    check_files(c, args.game)
    (_, s0), (_, s1) = readings(y)
    music = (cycles - (s1 - s0)) / CYCLES_PER_SECOND
    rest = seconds - music

    c, y = dosbox_run(os.path.join(work, "sampled"), args.setup, tools, keys, sampled=True)
    check_files(c, args.game)
    parts, routines, samples = profile(y, args.elf)

    print("Demo install in DOSBox (cycles=fixed 20000, core=normal), program start to exit:")
    print(f"  {seconds:.2f} s by the BIOS tick count ({t1 - t0} ticks); "
          f"{cycles:,} emulated cycles = {cycles / CYCLES_PER_SECOND:.3f} s")
    print("  every file byte-identical with the demo's")
    print(f"\nBreakdown (the music from a run without FM chip; the rest from {samples:,} "
          f"samples at {SAMPLES_PER_SECOND} Hz, scaled to {rest:.2f} s):")
    order = [part for part, _ in PARTS] + [OTHER, OUTSIDE]
    width = max(len(part) for part in order)
    print(f"  {'music (timer interrupt, FM register writes)':<{width}}  {music:6.2f} s  "
          f"{100 * music / seconds:5.1f} %")
    for part in order:
        share = parts[part] / samples * rest / seconds
        print(f"  {part:<{width}}  {share * seconds:6.2f} s  {100 * share:5.1f} %")
    print("\nBusiest routines (innermost, inlined ones by their own name):")
    for name, n in routines.most_common(args.top):
        share = n / samples * rest / seconds
        print(f"  {name:<{width}}  {share * seconds:6.2f} s  {100 * share:5.1f} %")
    print_goals(seconds, cycles, args.setup)
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
