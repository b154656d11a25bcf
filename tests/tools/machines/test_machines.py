#!/usr/bin/env python3
"""ostrin-setup --machine: the same runs with the same key scripts on the
simulated PC and on DOSBox or FreeDOS leaves the same files on C:, byte for
byte and under the same host names (C: starts with files of its own, in
lower case, which DOS writes into), the same screen dumps and the same exit
code; and what a machine cannot take is refused before anything runs.

Usage: test_machines.py RUNNER DEMO dosbox|freedos [--disk BOOT.IMG]
                        [--pack OSTRIN-PACK --stub STUB.EXE]
       test_machines.py RUNNER DEMO refusals
The FreeDOS boot diskette: $OSTRIN_FREEDOS_DISK, else --disk; a missing one
is a skip (exit 77). With the packer and the stub the demo is installed from
a diskette set too, on FreeDOS (DOSBox cannot change a disk).
"""
import os
import pathlib
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
import outcome  # noqa: E402

SKIP = 77
KEYS = "Enter\n"
# (name, key script, exit code, diskette size of a set or 0): a whole
# install, keys that run out while the installer waits (the no-drive box),
# which each machine must find out for itself, and an install from a set
# whose second disk goes in at the disk box ({set}: the set's directory).
RUNS = [
    ("install", KEYS, 0, 0),
    ("keys_run_out", "Ctrl-Y\ntext:QGAMES\nEnter\n", 3, 0),
    ("disk_set", "Enter\n!insert D {set}/DISK2\nSpace\n", 0, 1440),
]
# C:'s own files before the install: kept, and the install's directory
# already there in lower case.
BEFORE = {"keep.txt": b"mine\r\n", "games/notes.txt": b"on C: before\r\n"}
# (options, what stderr must say); every one exits with 2. FreeDOS's
# diskette is taken from the environment, which these runs do not have.
REFUSALS = [
    (["--machine=freedos"], "--freedos-disk=IMG"),
    (["--machine=freedos", "--freedos-disk=/no/such.img"], "no FreeDOS boot diskette at"),
    (["--machine=dosbox", "--free", "C=1000"], "--free is the simulated PC's"),
    (["--machine=dosbox", "--wav", "x.wav"], "--wav is the simulated PC's"),
    (["--machine=freedos", "--mono"], "--mono is the simulated PC's"),
    (["--machine=dosbox", "--freedos-disk=x.img"], "--freedos-disk is for --machine=freedos"),
    (["--machine=amiga"], "--machine takes host, dosbox or freedos"),
    (["--machine=dosbox"], "no display"),
    (["--machine=dosbox", "--keys", "KEYS", "--screens", "shots", "--drive", "C=c",
      "no-such-setup.exe"], "no such file"),
]


def files_of(root):
    """Every file and directory below root, by its host path as it is
    spelt, with its bytes."""
    return {str(p.relative_to(root)): "<dir>" if p.is_dir() else p.read_bytes()
            for p in sorted(pathlib.Path(root).rglob("*"))}


def run_on(runner, demo, machine, work, extra, keys):
    place = work / machine
    c = place / "c"
    for name, data in BEFORE.items():
        (c / name).parent.mkdir(parents=True, exist_ok=True)
        (c / name).write_bytes(data)
    (place / "keys").write_text(keys)
    result = subprocess.run([runner, f"--machine={machine}", "--keys", str(place / "keys"),
                             "--screens", str(place / "shots"), "--drive", f"C={c}"] + extra +
                            [demo], capture_output=True, text=True, cwd=place)
    shots = place / "shots"
    dumps = [(p.read_bytes(), p.with_suffix(".txt").read_bytes(),
              p.with_suffix(".cur").read_bytes()) for p in sorted(shots.glob("*.bin"))]
    return result.returncode, result.stderr, dumps, files_of(c)


def disk_set(pack, stub, demo, size, out):
    """The demo's game as a set of diskettes of that size in out; its
    first disk's SETUP.EXE."""
    game = pathlib.Path(demo).parent
    subprocess.run([pack, "build", f"--disks={size}", "-o", str(out), "--stub", stub, "--list",
                    str(game / "ORDER.TXT"), str(game / "game")], check=True,
                   capture_output=True)
    return str(out / "DISK1" / "SETUP.EXE")


def compare(runner, demo, machine, extra, packing):
    work = pathlib.Path(tempfile.mkdtemp(prefix=f"ostrin-machines-{machine}-"))
    problems = []
    for name, keys, exit_code, set_size in RUNS:
        setup = demo
        if set_size:
            if machine != "freedos" or not packing:
                continue
            (work / name).mkdir()
            setup = disk_set(*packing, demo, set_size, work / name / "set")
            keys = keys.format(set=work / name / "set")
        host = run_on(runner, setup, "host", work / name, [], keys)
        other = run_on(runner, setup, machine, work / name, extra, keys)
        if host[0] != exit_code or other[0] != exit_code:
            problems.append(f"{name}: exit codes host {host[0]} {host[1]}, {machine} {other[0]} "
                            f"{other[1]}, want {exit_code}")
        if len(host[2]) < 2 or len(host[2]) != len(other[2]):
            problems.append(f"{name}: dumps host {len(host[2])}, {machine} {len(other[2])}")
        for i, (a, b) in enumerate(zip(host[2], other[2])):
            for kind, x, y in zip(("page", "text", "cursor"), a, b):
                if x != y:
                    problems.append(f"{name}: dump {i}: the {kind} differs")
        for path in sorted(set(host[3]) | set(other[3])):
            if host[3].get(path) != other[3].get(path):
                problems.append(f"{name}: C:{path}: host "
                                f"{'has it' if path in host[3] else 'has none'}, {machine} "
                                f"{'differs' if path in other[3] else 'has none'}")
        if exit_code == 0 and not any(p.startswith("games/") and p != "games/notes.txt"
                                      for p in other[3]):
            problems.append(f"{name}: {machine}: nothing installed into C:'s games")
    return problems, work


def refusals(runner, demo):
    problems = []
    work = pathlib.Path(tempfile.mkdtemp(prefix="ostrin-machines-refusals-"))
    (work / "KEYS").write_text(KEYS)
    (work / "c").mkdir()
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "OSTRIN_FREEDOS_DISK")}
    for options, said in REFUSALS:
        result = subprocess.run([runner] + options + ([] if "no-such-setup.exe" in options
                                                      else ["--drive", "C=c", demo]),
                                capture_output=True, text=True, cwd=work, env=environment)
        if result.returncode != 2 or said not in result.stderr:
            problems.append(f"{options}: exit {result.returncode}, {result.stderr.strip()!r}, "
                            f"want 2 and {said!r}")
    if sorted(p.name for p in work.rglob("*")) != ["KEYS", "c"]:
        problems.append(f"a refused run left {sorted(p.name for p in work.iterdir())}")
    return problems, work


def main():
    runner, demo, machine = sys.argv[1:4]
    options = dict(zip(sys.argv[4::2], sys.argv[5::2]))
    packing = (options["--pack"], options["--stub"]) if "--pack" in options else None
    extra = []
    if machine == "freedos":
        disk = os.environ.get("OSTRIN_FREEDOS_DISK") or options.get("--disk", "")
        if not disk or not pathlib.Path(disk).is_file():
            print(f"skipped: no FreeDOS boot diskette at {disk or '(none given)'}")
            return SKIP
        extra = [f"--freedos-disk={disk}"]
    if machine == "refusals":
        problems, work = refusals(runner, demo)
    else:
        problems, work = compare(runner, demo, machine, extra, packing)
    return outcome.report(problems, work)


if __name__ == "__main__":
    sys.exit(main())
