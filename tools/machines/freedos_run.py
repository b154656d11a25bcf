#!/usr/bin/env python3
"""ostrin-setup --machine=freedos: a SETUP.EXE on FreeDOS in QEMU.

The machine: A: a copy of the FreeDOS boot diskette, whose AUTOEXEC.BAT
starts the program from D: between two calls of FDPROBE.COM (the second
dumps the last screen and ends the machine with the ERRORLEVEL); C: (and
E:, F:) FAT16 hard-disk images made from the --drive directories, whose
files are copied back into them after the run; D: an image holding
SETUP.EXE under its DOS name; or, for SETUP.EXE in a disk directory of a
set (ostrin-pack build --disks: OUTDIR/DISK1), B: that disk as a diskette,
changed for another disk's at the script's !insert D DIR. With a key script the machine runs headless,
the keys typed through QEMU's emulated keyboard and the screen dumped at
every keyboard wait and at the end; without one it runs in QEMU's window,
with a DOS prompt after the program (EXIT ends the machine).

Usage: freedos_run.py --boot IMG --probe FDPROBE.COM --setup FILE --program NAME
                      --drive C=DIR [--drive E=DIR ...] [--keys FILE --dumps DIR]
                      [--runner OSTRIN-SETUP] --work DIR
Exit status: the program's ERRORLEVEL (0-7); 3 when the key script ran out
while it waited for a key; 2 for an input this machine cannot take (said on
stderr); 5 when the machine failed.
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import fdmachine as fm  # noqa: E402

EXIT_REFUSED, EXIT_RAN_OUT, EXIT_MACHINE_FAILED = 2, 3, 5
# The IDE slots after D: (SETUP.EXE's disk, the primary slave): FreeDOS
# gives the primary partitions of the disks their letters in this order.
DRIVE_SLOTS = {"C": 0, "E": 2, "F": 3}
CYLINDER_BYTES = fm.HEADS * fm.SECTORS * 512
MAX_CYLINDERS = 1024  # what CHS addresses: 504 MB
# The drive the program starts from on the simulated PC, whose !insert
# events change the disk in B: here.
PROGRAM_DRIVE = "D"
ROOM = 64 * 1024 * 1024  # free space on top of a drive's files
# How long the program may take to come to its next key wait: a whole
# install of a large game on a slow machine. A program that stops on the
# way is caught sooner: at a view that stands still (a key wait, or
# STALL_LIMIT after the last key), or before it has started
# (fdmachine.START_LIMIT).
WAIT_LIMIT = 6 * 3600
STALL_LIMIT = 600


class Refused(Exception):
    pass


def tool(name):
    found = shutil.which(name) or shutil.which(name, path="/usr/sbin:/sbin")
    if not found:
        raise Refused(f"no {name} (Debian's dosfstools and mtools)")
    return found


def host_files(root):
    """The directories and regular files below root, links left out (a
    drive follows no link), as relative paths, parents first."""
    directories, files = [], []
    for here, subdirectories, names in os.walk(root):
        base = pathlib.Path(here)
        subdirectories[:] = sorted(d for d in subdirectories if not (base / d).is_symlink())
        directories += [(base / d).relative_to(root) for d in subdirectories]
        files += [(base / n).relative_to(root) for n in sorted(names)
                  if (base / n).is_file() and not (base / n).is_symlink()]
    return directories, files


def disk_geometry(content_bytes):
    """Cylinders and sectors a cluster for a disk with room for that much
    and ROOM more, within what FAT16 and CHS can address."""
    cylinders = max(130, -(-(content_bytes + content_bytes // 8 + ROOM) // CYLINDER_BYTES))
    if cylinders > MAX_CYLINDERS:
        raise Refused(f"{content_bytes} bytes of files do not fit the FreeDOS machine's disks "
                      f"({MAX_CYLINDERS * CYLINDER_BYTES // 1024 // 1024} MB)")
    cluster_sectors = 4
    while cylinders * fm.HEADS * fm.SECTORS // cluster_sectors > 65000:
        cluster_sectors *= 2
    return cylinders, cluster_sectors


def make_drive(image, root, tools, log):
    """A hard-disk image holding root's directories and files."""
    directories, files = host_files(root)
    content = sum((root / f).stat().st_size + 8192 for f in files) + 8192 * len(directories)
    cylinders, cluster_sectors = disk_geometry(content)
    fm.make_hard_disk(image, cylinders, cluster_sectors, tools["mkfs"], log)
    partition = fm.mtools_image(image)
    if directories:
        fm.run_tool([tools["mmd"], "-i", partition] + ["::" + d.as_posix() for d in directories], log)
    by_directory = {}
    for f in files:
        by_directory.setdefault(f.parent, []).append(str(root / f))
    for directory, sources in by_directory.items():
        target = "::" + ("" if directory == pathlib.Path(".") else directory.as_posix()) + "/"
        fm.run_tool([tools["mcopy"], "-o", "-m", "-i", partition] + sources + [target], log)
    return {d.as_posix().lower() for d in directories} | {f.as_posix().lower() for f in files}


def host_entry(directory, name):
    """The entry of directory that DOS's name stands for: the exact
    spelling, else the same name in another case, else a new one."""
    exact = directory / name
    if exact.exists() or exact.is_symlink() or not directory.is_dir():
        return exact
    for entry in directory.iterdir():
        if entry.name.lower() == name.lower() and not entry.is_symlink():
            return entry
    return exact


def copy_back(image, root, before, work, tools, log):
    """The image's files into root, as DOS left them: new and changed
    files written, files and directories that were copied in and are gone
    removed (links, which were never copied, stay)."""
    out = work / (image.stem + "_out")
    out.mkdir()
    listing = subprocess.run([tools["mdir"], "-b", "-i", fm.mtools_image(image), "::"],
                             capture_output=True, text=True)
    if listing.stdout.strip():
        fm.run_tool([tools["mcopy"], "-s", "-n", "-m", "-i", fm.mtools_image(image), "::*",
                     str(out) + "/"], log)
    after = set()
    for path in sorted(out.rglob("*")):
        relative = path.relative_to(out)
        target = root
        for part in relative.parts:
            target = host_entry(target, part)
        after.add(target.relative_to(root).as_posix().lower())
        if path.is_dir():
            target.mkdir(exist_ok=True)
        elif not target.is_file() or target.read_bytes() != path.read_bytes():
            if target.is_symlink():
                target.unlink()
            shutil.copy2(path, target)
    for gone in sorted(before - after, key=len, reverse=True):
        target = root
        for part in pathlib.PurePosixPath(gone).parts:
            target = host_entry(target, part)
        if target.is_symlink():
            continue
        if target.is_file():
            target.unlink()
        elif target.is_dir() and not any(target.iterdir()):
            target.rmdir()


def is_disk_directory(directory):
    """Whether SETUP.EXE's directory is a disk of a set: DISKn."""
    return re.fullmatch(r"DISK[0-9]+", pathlib.Path(directory).name, re.IGNORECASE) is not None


def disk_changes(steps, disk_set):
    """The script's events, each a disk change for B: (a set's disk
    directory), as words; anything else is refused."""
    for kind, value in steps:
        if kind != "event":
            continue
        if value[0] != "insert" or len(value) < 3 or value[1].upper() != PROGRAM_DRIVE:
            raise Refused(f"the FreeDOS machine has no !{' '.join(value)} (it changes the "
                          f"disk in {PROGRAM_DRIVE}: only, to a set's disk directory)")
        if not disk_set:
            raise Refused(f"!{' '.join(value)}: the FreeDOS machine changes disks only when "
                          "SETUP.EXE is a disk set's (in its DISK1 directory)")
        if not pathlib.Path(" ".join(value[2:])).is_dir():
            raise Refused(f"!{' '.join(value)}: no such disk directory")


def autoexec(program, window, drive="D"):
    """The program between FDPROBE's start and end; in a window a DOS
    prompt comes in between (a second FreeCOM, EXIT ends it), where the game
    can be tried, as DOSBox's window leaves one."""
    lines = ["@ECHO OFF", "A:\\FDPROBE S", drive + ":", program]
    if window:
        lines += ["SET OSTRIN_EXIT=%ERRORLEVEL%", "ECHO.",
                  "ECHO The installer has ended. Type EXIT to end the machine.",
                  "A:\\COMMAND.COM", f"A:\\FDPROBE E {drive} %OSTRIN_EXIT%"]
    else:
        lines.append(f"A:\\FDPROBE E {drive} %ERRORLEVEL%")
    return ("\r\n".join(lines) + "\r\n").encode()


def host_views(args, drives, d_image, work, tools, log):
    """The same run on the simulated PC first (the runner's own), over
    copies of the drives with the images' free space: its views at each key
    wait tell the machine's waits from the program's pauses (a key typed
    before the program waits is lost: it empties the keyboard buffer first),
    and its exit code whether the keys run out. ([], -1) when it cannot run:
    then the views are told by standing still alone."""
    if not args.runner:
        return [], -1
    host = work / "host"
    command = [args.runner, "--keys", args.keys, "--screens", str(host / "shots")]
    for letter, root in sorted(drives.items()):
        shutil.copytree(root, host / letter, symlinks=True)
        free = fm.free_bytes(work / f"{letter}.IMG", tools["mdir"], log)
        command += ["--drive", f"{letter}={host / letter}", "--free", f"{letter}={free}"]
    command += ["--free", f"{PROGRAM_DRIVE}={fm.free_bytes(d_image, tools['mdir'], log)}",
                args.setup]
    result = subprocess.run(command, capture_output=True, text=True)
    with open(log, "a") as out:
        out.write(" ".join(command) + f"\n{result.returncode} {result.stderr}")
    if result.returncode not in (0, 1, 3):
        return [], -1
    views = []
    for page in sorted((host / "shots").glob("*.bin")):
        views.append((page.read_bytes(), page.with_suffix(".cur").read_bytes()))
    return views, result.returncode


def save_dumps(screens, directory):
    directory.mkdir(parents=True, exist_ok=True)
    for i, (page, cursor) in enumerate(screens):
        (directory / f"{i:04d}.bin").write_bytes(page)
        (directory / f"{i:04d}.cur").write_bytes(cursor)


def run(args, tools):
    work = pathlib.Path(args.work)
    log = work / "tools.log"
    steps = []
    if args.keys:
        steps = fm.script_steps(pathlib.Path(args.keys).read_text(errors="replace"))
    disk_set = is_disk_directory(pathlib.Path(args.setup).resolve().parent)
    disk_changes(steps, disk_set)
    drives = {}
    for drive in args.drive:
        letter, _, directory = drive.partition("=")
        letter = letter.upper()
        if letter not in DRIVE_SLOTS:
            raise Refused(f"--drive {letter}: the FreeDOS machine has drives C:, E: and F: "
                          "(D: holds SETUP.EXE)")
        drives[letter] = pathlib.Path(directory)
    machine = fm.Machine(work, window=not args.keys)
    a = work / "A.IMG"
    shutil.copyfile(args.boot, a)
    program_drive = "B" if disk_set else "D"
    fm.put_files(a, {"AUTOEXEC.BAT": autoexec(args.program, not args.keys, program_drive),
                     "FDPROBE.COM": args.probe}, tools["mcopy"], log)
    machine.floppy(0, a)
    copied = {}
    for letter, root in sorted(drives.items()):
        image = work / f"{letter}.IMG"
        copied[letter] = make_drive(image, root, tools, log)
        machine.hard_disk(DRIVE_SLOTS[letter], image)
    if disk_set:
        # FreeDOS boots from A:; the set's disk goes into the second drive.
        d = fm.diskette_image(pathlib.Path(args.setup).resolve().parent, work / "DISK.IMG",
                              tools["mkfs"], tools["mcopy"], log)
        machine.floppy(1, d)
    else:
        d = work / "D.IMG"
        size = pathlib.Path(args.setup).stat().st_size
        fm.make_hard_disk(d, disk_geometry(size)[0], 4, tools["mkfs"], log)
        fm.put_files(d, {args.program: args.setup}, tools["mcopy"], log)
        machine.hard_disk(1, d)
    changes = []

    def change_disk(words):
        # Each disk's image made afresh, so that the set stays as it was.
        image = work / f"DISK_{len(changes)}.IMG"
        changes.append(fm.diskette_image(" ".join(words[2:]), image, tools["mkfs"], tools["mcopy"],
                                         log, kilobytes=d.stat().st_size // 1024))
        fm.change_diskette(machine, image)

    views, host_code = host_views(args, drives, d, work, tools, log) if args.keys else ([], -1)
    expected = lambda waits: views[waits] if waits < len(views) else None
    screens, ran_out, status = [], False, None
    machine.start()
    try:
        if args.keys:
            screens, ran_out = fm.play(machine, steps, on_event=change_disk, expected=expected,
                                       keys_run_out=None if host_code < 0 else host_code == 3,
                                       timeout=WAIT_LIMIT)
        if not ran_out:
            status = machine.wait_end(timeout=None, stall=STALL_LIMIT)
    finally:
        machine.stop()
    if not ran_out:
        if status % 2 != 1:
            raise fm.MachineEnded(f"QEMU ended with {status}, not through FDPROBE:\n"
                                  f"{machine.read_log()}")
        dump = work / "EXIT.BIN"
        fm.run_tool([tools["mcopy"], "-o", "-n", "-i", str(a), "::EXIT.BIN", str(dump)], log)
        data = dump.read_bytes()
        screens.append((data[:4000], data[4000:4004]))
    if args.dumps:
        save_dumps(screens, pathlib.Path(args.dumps))
    for letter, root in sorted(drives.items()):
        copy_back(work / f"{letter}.IMG", root, copied[letter], work, tools, log)
    return EXIT_RAN_OUT if ran_out else status // 2 & 7


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--boot", "--probe", "--setup", "--program", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--drive", action="append", default=[])
    parser.add_argument("--keys", default="")
    parser.add_argument("--dumps", default="")
    parser.add_argument("--runner", default="", help="ostrin-setup, for the run on the simulated PC")
    args = parser.parse_args()
    os.environ["MTOOLS_SKIP_CHECK"] = "1"  # the images' geometry is no diskette's
    try:
        tools = {name: tool(name) for name in ("mkfs.fat", "mcopy", "mmd", "mdir")}
        tools["mkfs"] = tools["mkfs.fat"]
        if not os.access(fm.QEMU, os.X_OK):
            raise Refused(f"no {fm.QEMU} (Debian's qemu-system-x86)")
        return run(args, tools)
    except (Refused, ValueError) as refusal:
        print(f"ostrin-setup: {refusal}", file=sys.stderr)
        return EXIT_REFUSED
    except (fm.MachineEnded, TimeoutError, RuntimeError, OSError) as error:
        print(f"ostrin-setup: the FreeDOS machine failed: {error}\n"
              f"(its files: {args.work})", file=sys.stderr)
        return EXIT_MACHINE_FAILED


if __name__ == "__main__":
    sys.exit(main())
