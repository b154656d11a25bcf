#!/usr/bin/env python3
"""The DOS build on a real DOS kernel: SETUP.EXE on FreeDOS in QEMU.

Every scenario runs on the simulated PC (the runner) and on FreeDOS, and
both must agree: the text page and the cursor at every keyboard wait and at
the end, the exit code and the files left on C:. Keys go through QEMU's
emulated keyboard; nothing of the harness is resident while SETUP.EXE runs.
Disk trouble is real: a hard disk whose reads fail on cue (QEMU's blkdebug),
so that the kernel raises the critical error, and a FAT file system that
fills up.

The machine: A: the FreeDOS boot diskette (a copy, with this run's
AUTOEXEC.BAT and FDPROBE.COM), C: a FAT16 disk image for the install, D:
one holding SETUP.EXE (the current drive at start, as on the runner), and
for some scenarios a disk E: that fails on cue, or D: doing so.

Usage: freedos_tests.py --list
       freedos_tests.py NAME --runner R --stub S --demo D --pack P --probe F
                        --mkfs M --mtools DIR [--disk BOOT.IMG]
       freedos_tests.py --self-test
The boot diskette: $OSTRIN_FREEDOS_DISK, else --disk; a missing one is a
skip (exit 77), with the reason.
"""
import argparse
import os
import re
import pathlib
import shutil
import subprocess
import sys
import tempfile
import wave
from dataclasses import dataclass, field

# The machine itself is the runner's (--machine=freedos) too.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "machines"))
import fdmachine as fm  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import outcome  # noqa: E402

SKIP = 77
HERE = pathlib.Path(__file__).resolve().parent
SCENARIO_DIR = HERE.parent / "scenarios"
REQUIRED_BYTES = 15101013  # what the space test asks for
CLUSTER = 2048  # C:'s clusters: 4 sectors
C_CYLINDERS = 40  # 20 MB: room for the demo
E_CYLINDERS = 8
# A disk that fails on cue (QEMU's blkdebug): from the start, reads of one
# sector fail (state 1); a write of the monitor's own behind the partition
# (the guest writes nowhere on such a disk) switches to state 2, where every
# read works, and back.
SWITCH_SECTORS = 1
CUE = """[set-state]
state = "1"
event = "write_aio"
new_state = "2"

[set-state]
state = "2"
event = "write_aio"
new_state = "1"

[inject-error]
state = "1"
event = "read_aio"
errno = "5"
iotype = "read"
sector = "{sector}"

[inject-error]
state = "2"
event = "read_aio"
errno = "0"
"""

ABORTED = "Installation Aborted by user."
COMPLETED = "Installation Completed. Type ZQ2 to play."
HARDWARE = "Installation failed due to hardware problems."
README_LINE = "Read section 'Configuration' in the README.DOC."
CANT_WRITE = "Can't write on disk."
DAMAGED = "The installer's settings are damaged."


@dataclass
class Scenario:
    name: str
    keys: str
    exit_code: int = -1  # what the host run must end with (-1: either)
    shown: list = field(default_factory=list)  # (screen, row, column, text) the host shows
    c_free: int = 0  # C:'s free bytes, to the cluster on the same side of REQUIRED_BYTES
    c_free_clusters: int = 0  # or exactly this many clusters free
    budget: int = 0  # the runner's --disk-budget for C: (0: none)
    c_directories: tuple = ()
    minimal: bool = False  # SETUP.EXE with no game behind the installer
    game_bytes: int = 0  # a one-file game, GAME.DAT, of that many bytes
    end_drive: str = ""  # the drive that must be current after the exit ("": any)
    blocks: int = 2  # 64 KB blocks DOS can grant
    # E: a disk that fails on cue: "fat" its first FAT sector (a 4 MB disk,
    # too small for the game), "directory" its root directory (20 MB).
    failing_e: str = ""
    cpu: str = ""
    music: bool = False
    # Reads of D: fail from the start at this fraction of SETUP.EXE, so the
    # installer meets the error while it reads its own archive; the first
    # key answers the Retry/Abort box (see run_own_file_fault).
    fail_own_file_at: float = 0.0
    # SETUP.EXE's settings record with a broken signature (see
    # run_damaged_record).
    damaged_record: bool = False
    absent: tuple = ()  # files the host run may not leave on C: ("C:\\GAMES\\A.DAT")
    game_files: tuple = ()  # a game of these (name, bytes) files, packed by the packer
    # GAME.DAT's entry renamed to a name with a byte outside ASCII (E5h,
    # which DOS itself takes in a name), its header sum mended.
    name_outside_ascii: bool = False
    # The demo as a set of diskettes of this size (KB) in B:, SETUP.EXE run
    # from there; in keys, {drive} is the drive SETUP.EXE was started from
    # (D: on the host, B: here) and {set} the set's directory, whose DISKn
    # stands for the image DISKn.IMG.
    disk_set: int = 0


def script(name):
    return (SCENARIO_DIR / f"{name}.keys").read_text()


def script_options(text):
    """A key script's runner options and set-up, as tests/scenarios says."""
    options, minimal = [], False
    for line in text.splitlines():
        if line.startswith("# runner:"):
            options += line[len("# runner:"):].split()
        if line.strip() == "# setup: minimal":
            minimal = True
    return options, minimal


def from_script(name):
    text = script(name)
    options, minimal = script_options(text)
    scenario = Scenario(name=f"script_{name}", keys=text, minimal=minimal)
    # Esc leaves from the start drive; a completed install from the game's.
    exit_code = re.search(r"^# expect exit (\d+)", text, re.M)
    if exit_code:
        scenario.end_drive = {"0": "C", "1": "D"}.get(exit_code.group(1), "")
    for i, option in enumerate(options):
        if option == "--free" and options[i + 1].startswith("C="):
            scenario.c_free = int(options[i + 1][2:])
    return scenario


# Install paths typed at the prompt that DOS refuses, cuts or limits, each
# with the same small game of subdirectories, run on the host and here (and
# in DOSBox: tests/dosbox, TypedPath). Refused: "Can't create this
# directory!", answered, then Esc leaves. VERYLONGNAME is cut to VERYLONG.
# Below the 60-character path GAME.DAT and SUB (64 characters with the drive)
# are made, SUBDIR (67) and SUB\DEEPER (71) are past DOS's 66: a box for
# each directory and for each file in it, and the closing text for missing
# files.
TYPED_GAME = (("GAME.DAT", 3000), ("SUB/A.DAT", 2000), ("SUBDIR/B.DAT", 1000),
              ("SUB/DEEPER/C.DAT", 500))
LONG_PATH = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGG\\"
REFUSED = ("Enter\nEsc\n", 1, [(-3, 20, 27, "Can't create this directory!"), (-1, 20, 26, ABORTED)])
TYPED_PATHS = (
    ("star", "C:\\A*B\\", *REFUSED),
    ("question_mark", "C:\\A?B\\", *REFUSED),
    ("quote", 'C:\\A"B\\', *REFUSED),
    ("device", "C:\\CON\\", *REFUSED),
    ("long_name", "C:\\GAMES\\VERYLONGNAME\\", "", 0, [(-1, 20, 20, COMPLETED)]),
    ("two_dots", "C:\\A.B.C\\", *REFUSED),
    ("long_path", LONG_PATH, "Enter\n" * 4, 0,
     [(-1, 20, 16, "Some files are missing. Press a key to setup ZQ2.")]),
    ("unmapped_drive", "M:\\GAMES\\", *REFUSED),
)


def typed_path_scenario(name, path, answers, exit_code, shown):
    """The path typed over the offered one: the drive letter, then the rest
    behind the fixed ":\\"; then the answers to what follows."""
    return Scenario(f"typed_path_{name}", f"Ctrl-Y\ntext:{path[0]}{path[3:]}\nEnter\n{answers}",
                    exit_code, shown, game_files=TYPED_GAME)


def scenarios():
    # A VGA switches to colour when asked: QEMU's adapter can be no
    # monochrome one, so the scripts for one stay on the host and DOSBox.
    table = [from_script(p.stem) for p in sorted(SCENARIO_DIR.glob("*.keys"))
             if "--mono" not in script_options(script(p.stem))[0]]
    table += [
        Scenario("esc_exit", "Esc\n", 1, [(-1, 20, 26, ABORTED)], c_free=20000000,
                 end_drive="D"),
        Scenario("no_space_14mb", "Enter\nEnter\nEsc\n", 1,
                 [(1, 20, 23, "Not enough free space on this disk!"), (-1, 20, 26, ABORTED)],
                 c_free=14 * 1024 * 1024, end_drive="D"),
        Scenario("enough_space_15mb", "Enter\n", 0, [(-1, 20, 20, COMPLETED)],
                 c_free=15 * 1024 * 1024, end_drive="C"),
        Scenario("no_drive", "Ctrl-Y\ntext:QGAMES\nEnter\nEnter\nEsc\n", 1,
                 [(8, 20, 27, "Can't create this directory!"), (-1, 20, 26, ABORTED)],
                 end_drive="D"),
        Scenario("demo_install", "Enter\n", 0, [(-1, 20, 20, COMPLETED)], end_drive="C"),
        Scenario("damaged_record", "", 2, damaged_record=True, end_drive="D"),
        Scenario("edit_path",
                 "Home\nRight\nDel\nIns\nP\nEnd\nLeft\nBackspace\nIns\nRight\nCtrl-Y\nc\n"
                 "text:ostrin\\\nHome\nRight\nIns\ntext:games\\\nEnd\nEnter\nEnter\n", -1,
                 [(-1, 4, 32, " C:\\GAMES\\OSTRIN ")], end_drive="C"),
        # The runner ends a run whose keys ran out with code 3; here the
        # harness does, once the program waits with no key left.
        Scenario("boot_file_blocked_keys_run_out", "Enter\n", 3,
                 [(-1, 20, 31, CANT_WRITE)],
                 c_directories=("GAMES", "GAMES/OSTRIN2", "GAMES/OSTRIN2/CONFIG.QZI")),
        Scenario("boot_file_blocked", "Enter\nEnter\n", 0, [(-1, 20, 20, COMPLETED)],
                 c_directories=("GAMES", "GAMES/OSTRIN2", "GAMES/OSTRIN2/CONFIG.QZI"),
                 end_drive="C"),
        # A disk the kernel cannot read when the space test asks about it:
        # "Sector not found", DOS's code 8 for the disk's read error. Abort:
        # the start drive again and the fatal box. Retry once it reads again.
        Scenario("read_fault_abort", "!fault E 8\nCtrl-Y\ntext:EGAMES\nEnter\nA\nEnter\n", 1,
                 [(8, 20, 28, "Sector not found (Drive E)"), (9, 20, 18, HARDWARE),
                  (-1, 20, 17, README_LINE)], failing_e="directory", end_drive="D"),
        Scenario("read_fault_retry",
                 "!fault E 8\nCtrl-Y\ntext:EGAMES\nEnter\n!fault E off\nR\nEnter\nEsc\n", 1,
                 [(8, 20, 28, "Sector not found (Drive E)"),
                  (9, 20, 23, "Not enough free space on this disk!"), (-1, 20, 26, ABORTED)],
                 failing_e="fat", end_drive="D"),
        Scenario("one_block_install", "Enter\n", 0, [(-1, 20, 20, COMPLETED)], blocks=1,
                 end_drive="C"),
        # The installer refuses an entry name outside ASCII, as the packer does.
        Scenario("name_outside_ascii", "Enter\nEnter\n", 0,
                 [(1, 20, 28, "I can't create this file."), (-1, 8, 49, "Not Extracted.")],
                 game_bytes=100, name_outside_ascii=True, end_drive="C"),
        # Without a block every packed byte is one DOS read: a game of 256 KB
        # keeps that to a few seconds on the emulated PC.
        Scenario("no_block_install", "Enter\n", 0, [(-1, 20, 20, COMPLETED)], blocks=0,
                 game_bytes=256 * 1024, end_drive="C"),
        # The disk fills up while GAME.DAT is unpacked: 7,374 clusters pass
        # the space test; GAMES and OSTRIN2 take one each, so the writes come
        # up short 7,372 clusters into the file, which is removed before the
        # fatal box. The fatal box leaves the install drive current.
        Scenario("disk_full_unpack", "Enter\nEnter\n", 1,
                 [(1, 20, 31, CANT_WRITE), (-1, 20, 17, README_LINE)],
                 c_free_clusters=7374, budget=7372 * CLUSTER, game_bytes=REQUIRED_BYTES,
                 end_drive="C", absent=("C:\\GAMES\\OSTRIN2\\GAME.DAT",)),
        # ... and while the boot files are written: GAME.DAT leaves one
        # cluster, which CONFIG.QZI takes; AUTOEXEC.QZI finds none.
        Scenario("disk_full_boot_files", "Enter\nEnter\nEnter\n", -1,
                 [(1, 20, 31, CANT_WRITE)],
                 c_free_clusters=7374, budget=-1, game_bytes=7371 * CLUSTER, end_drive="C"),
        # Nothing past the target CPU: a whole install on QEMU's oldest model.
        Scenario("demo_install_486", "Enter\n", 0, [(-1, 20, 20, COMPLETED)], cpu="486",
                 end_drive="C"),
        Scenario("music", "Enter\n", 0, [(-1, 20, 20, COMPLETED)], music=True,
                 end_drive="C"),
        # SETUP.EXE's own disk fails while the installer reads its archive:
        # Retry once it reads again ends in the host's complete install;
        # Abort in the fatal box, with D: current again.
        Scenario("own_file_read_fault_retry", "!fault D off\nR\n", 0, [(-1, 20, 20, COMPLETED)],
                 fail_own_file_at=0.4, end_drive="C"),
        Scenario("own_file_read_fault_abort", "A\nEnter\n", 1,
                 [(2, 20, 18, HARDWARE), (-1, 20, 17, README_LINE)],
                 fail_own_file_at=0.4, end_drive="D"),
        # The demo from two 1.44 MB diskettes in B:, changed through QEMU's
        # monitor: asked for disk 2; a wrong disk (disk 1 still in) and then
        # the right one; Esc at the disk box.
        Scenario("disk_set_install", "Enter\n!insert {drive} {set}/DISK2\nSpace\n", 0,
                 [(1, 20, 26, "Please insert Ostrin 2 disk 2"), (-1, 20, 20, COMPLETED)],
                 disk_set=1440, end_drive="C"),
        Scenario("disk_set_wrong_disk",
                 "Enter\nSpace\n!insert {drive} {set}/DISK2\nEnter\n", 0,
                 [(2, 20, 25, "This is not the disk asked for."),
                  (2, 21, 26, "Please insert Ostrin 2 disk 2"), (-1, 20, 20, COMPLETED)],
                 disk_set=1440, end_drive="C"),
        Scenario("disk_set_abort", "Enter\nEsc\n", 1,
                 [(1, 20, 26, "Please insert Ostrin 2 disk 2"), (-1, 20, 26, ABORTED)],
                 disk_set=1440, end_drive="B"),
    ]
    table += [typed_path_scenario(*row) for row in TYPED_PATHS]
    return {s.name: s for s in table}


@dataclass
class Tools:
    runner: str
    stub: str
    demo: str
    pack: str
    probe: str
    mkfs: str
    mtools: str

    def m(self, name):
        return str(pathlib.Path(self.mtools) / name)


@dataclass
class Run:
    exit_code: int = -1
    screens: list = field(default_factory=list)  # (page, cursor)
    files: dict = field(default_factory=dict)
    report: int = -1  # FDPROBE's byte (FreeDOS only)
    log: str = ""


class Failure(Exception):
    pass


def setup_exe(tools, scenario, work):
    """SETUP.EXE for both runs: STUB.EXE with the demo's archive, a one-file
    game's, or the end marker alone; for a disk set, disk 1's."""
    stub = pathlib.Path(tools.stub).read_bytes()
    if scenario.disk_set:
        demo = pathlib.Path(tools.demo).parent
        fm.run_tool([tools.pack, "build", f"--disks={scenario.disk_set}", "--images", "-o",
                     str(work / "set"), "--stub", tools.stub, "--list", str(demo / "ORDER.TXT"),
                     str(demo / "game")], work / "tools.log")
        return (work / "set" / "DISK1" / "SETUP.EXE").read_bytes()
    if scenario.minimal:
        return stub + b"\0"
    if scenario.game_bytes or scenario.game_files:
        game = work / "game"
        game.mkdir()
        files = scenario.game_files or (("GAME.DAT", scenario.game_bytes),)
        for name, size in files:
            (game / name).parent.mkdir(parents=True, exist_ok=True)
            (game / name).write_bytes(game_data(size))
        out = work / "GAME.EXE"
        fm.run_tool([tools.pack, "build", "-o", str(out), "--stub", tools.stub, str(game)],
                    work / "tools.log")
        setup = out.read_bytes()
        if scenario.name_outside_ascii:
            setup = rename_outside_ascii(setup)
        return setup
    demo = pathlib.Path(tools.demo).read_bytes()
    last = int.from_bytes(demo[2:4], "little")
    pages = int.from_bytes(demo[4:6], "little")
    return stub + demo[(pages - 1) * 512 + (last or 512):]


def rename_outside_ascii(setup):
    """GAME.DAT's entry as "\\xE5AME.DAT": the same length, the header sum
    mended (the name's length byte stands 19 bytes into the header)."""
    at = setup.rindex(b"\x08GAME.DAT")
    header = at - 19
    patched = bytearray(setup)
    patched[at + 1] = 0xE5
    patched[header + 1] = (patched[header + 1] + 0xE5 - ord("G")) & 0xFF
    return bytes(patched)


def game_data(size):
    """A pattern the packer cannot pack to nothing, different in every 4 KB."""
    return bytes((at * 7 + (at >> 8) * 13 + (at >> 12)) & 0xFF for at in range(size))


def aligned_free(wanted, cluster):
    """The cluster multiple nearest to wanted on the same side of the space
    test's figure, so that the scenario keeps its sense."""
    if wanted >= REQUIRED_BYTES:
        return -(-wanted // cluster) * cluster
    return wanted // cluster * cluster


def build_c(tools, scenario, work):
    """C:'s image with the scenario's free space (a FILL.BIN takes the
    rest) and directories; returns the host's C: directory, the same."""
    log = work / "tools.log"
    image = work / "C.IMG"
    fm.make_hard_disk(image, C_CYLINDERS, CLUSTER // 512, tools.mkfs, log)
    host_c = work / "host_c"
    host_c.mkdir()
    free = fm.free_bytes(image, tools.m("mdir"), log)
    target = scenario.c_free_clusters * CLUSTER if scenario.c_free_clusters else \
        aligned_free(scenario.c_free, CLUSTER) if scenario.c_free else 0
    if target:
        if target > free:
            raise Failure(f"C: holds {free} bytes, the scenario wants {target} free")
        filler = b"F" * (free - target)
        (host_c / "FILL.BIN").write_bytes(filler)
        fm.put_files(image, {"FILL.BIN": filler}, tools.m("mcopy"), log)
    fm.make_directories(image, scenario.c_directories, tools.m("mmd"), log)
    for directory in scenario.c_directories:
        (host_c / directory).mkdir(parents=True)
    return image, host_c


def read_files(root):
    files = {}
    for path in sorted(pathlib.Path(root).rglob("*")):
        name = "C:\\" + str(path.relative_to(root)).upper().replace("/", "\\")
        files[name] = "<dir>" if path.is_dir() else path.read_bytes()
    return files


def image_files(tools, image, out, log):
    out.mkdir()
    listing = subprocess.run([tools.m("mdir"), "-b", "-i", fm.mtools_image(image), "::"],
                             capture_output=True, text=True)
    if listing.stdout.strip():
        fm.run_tool([tools.m("mcopy"), "-s", "-n", "-i", fm.mtools_image(image), "::*",
                     str(out) + "/"], log)
    return read_files(out)


def host_budget(scenario, setup, work, tools):
    """The byte budget that ends where C:'s clusters run out. For the boot
    files: the game and CONFIG.QZI, as a run without a budget wrote them."""
    if scenario.budget >= 0:
        return scenario.budget
    probe = work / "budget"
    (probe / "c").mkdir(parents=True)
    (probe / "d").mkdir()
    (probe / "d" / "SETUP.EXE").write_bytes(setup)
    (probe / "keys").write_text("Enter\n")
    subprocess.run([tools.runner, "--keys", str(probe / "keys"), "--drive",
                    f"C={probe / 'c'}", "--free", "C=20000000", str(probe / "d" / "SETUP.EXE")],
                   capture_output=True)
    installed = probe / "c" / "GAMES" / "OSTRIN2"
    return scenario.game_bytes + (installed / "CONFIG.QZI").stat().st_size


def set_keys(scenario, drive, work):
    """The scenario's keys for the machine whose SETUP.EXE drive is drive."""
    return scenario.keys.format(drive=drive, set=work / "set") if scenario.disk_set else \
        scenario.keys


def run_host(tools, scenario, setup, work, c_free, host_c, extra):
    d = work / "set" / "DISK1" if scenario.disk_set else work / "host_d"
    if not scenario.disk_set:
        d.mkdir()
        (d / "SETUP.EXE").write_bytes(setup)
    keys = work / "keys.txt"
    keys.write_text("Enter\n" if scenario.fail_own_file_at else set_keys(scenario, "D", work))
    screens = work / "host_screens"
    command = [tools.runner, "--keys", str(keys), "--screens", str(screens), "--drive",
               f"C={host_c}", "--free", f"C={c_free}"]
    if scenario.budget:
        command += ["--disk-budget", f"C={host_budget(scenario, setup, work, tools)}"]
    for letter, free in extra.items():
        if letter != "D":
            directory = work / f"host_{letter}"
            directory.mkdir()
            command += ["--drive", f"{letter}={directory}"]
        command += ["--free", f"{letter}={free}"]
    if scenario.blocks != 2:
        command += ["--blocks", str(scenario.blocks)]
    result = subprocess.run(command + [str(d / "SETUP.EXE")], capture_output=True, text=True)
    run = Run(exit_code=result.returncode, log=result.stdout + result.stderr)
    for page in sorted(screens.glob("*.bin")):
        run.screens.append((page.read_bytes(), page.with_suffix(".cur").read_bytes()))
    run.files = read_files(host_c)
    return run


def paragraphs_to_leave(exe, blocks):
    """Free memory in which DOS loads the program and grants it that many
    64 KB blocks and no more: PSP, image and extra paragraphs, room for its
    environment, the blocks with their control paragraphs, and a margin well
    short of another block."""
    last, pages = int.from_bytes(exe[2:4], "little"), int.from_bytes(exe[4:6], "little")
    header, extra = int.from_bytes(exe[8:10], "little"), int.from_bytes(exe[10:12], "little")
    size = (pages - 1) * 512 + (last or 512)
    program = 16 + (size - header * 16 + 15) // 16 + extra
    return program + 32 + blocks * 4097 + 1024


def autoexec(scenario, setup):
    lines = ["@ECHO OFF"]
    if scenario.blocks != 2:
        lines.append(f"A:\\FDPROBE H {paragraphs_to_leave(setup, scenario.blocks)}")
    lines += ["A:\\FDPROBE S", "B:" if scenario.disk_set else "D:", "SETUP.EXE",
              f"A:\\FDPROBE E {scenario.end_drive or 'D'} %ERRORLEVEL%"]
    return ("\r\n".join(lines) + "\r\n").encode()


class FreeDos:
    """The scenario's machine, built in work/fd."""

    def __init__(self, tools, scenario, setup, boot, c_image, work):
        self.tools, self.scenario = tools, scenario
        self.dir = work / "fd"
        self.dir.mkdir()
        self.log = work / "tools.log"
        put = lambda image, files: fm.put_files(image, files, tools.m("mcopy"), self.log)
        self.a = self.dir / "A.IMG"
        shutil.copyfile(boot, self.a)
        put(self.a, {"AUTOEXEC.BAT": autoexec(scenario, setup), "FDPROBE.COM": tools.probe})
        self.c = self.dir / "C.IMG"
        shutil.move(c_image, self.c)
        self.d = self.dir / "D.IMG"
        # Room for the game on D: too: a path on a drive that does not exist
        # leaves D: current, and the space test asks about it.
        fm.make_hard_disk(self.d, C_CYLINDERS, CLUSTER // 512, tools.mkfs, self.log,
                          spare=SWITCH_SECTORS)
        put(self.d, {"SETUP.EXE": setup})
        self.machine = fm.Machine(self.dir, cpu=scenario.cpu or None,
                                  adlib_wav=self.dir / "adlib.wav" if scenario.music else None)
        self.machine.floppy(0, self.a)
        if scenario.disk_set:
            self.machine.floppy(1, work / "set" / "DISK1.IMG")
        self.extra = {"D": fm.free_bytes(self.d, tools.m("mdir"), self.log)}  # for the host
        self.machine.hard_disk(0, self.c)
        # Disks that fail on cue: letter -> (image, the monitor's name).
        self.failing = {}
        if scenario.fail_own_file_at:
            sector = fm.fat16_sectors(self.d, "SETUP.EXE", scenario.fail_own_file_at)
            self.failing_disk("D", self.d, 1, "ide0-hd1", sector)
        else:
            self.machine.hard_disk(1, self.d)
        if scenario.failing_e:
            self.e = self.dir / "E.IMG"
            big = scenario.failing_e == "directory"
            fm.make_hard_disk(self.e, C_CYLINDERS if big else E_CYLINDERS,
                              CLUSTER // 512 if big else 1, tools.mkfs, self.log,
                              spare=SWITCH_SECTORS)
            sector = fm.fat16_sectors(self.e, "<root>" if big else "<fat>")
            self.failing_disk("E", self.e, 2, "ide1-hd0", sector)
            self.extra["E"] = fm.free_bytes(self.e, tools.m("mdir"), self.log)
        self.reads_fail = set(self.failing)

    def failing_disk(self, letter, image, index, name, sector):
        conf = self.dir / f"cue_{letter}.conf"
        conf.write_text(CUE.format(sector=sector))
        self.machine.hard_disk(index, f"blkdebug:{conf.name}:{image}")
        self.failing[letter] = (image, name)

    def switch_reads(self, letter, fail):
        """Makes the disk's reads fail again (or work): blkdebug changes
        state on a write of the monitor's own, behind the partition."""
        if letter not in self.failing:
            raise Failure(f"drive {letter} cannot fail on this machine")
        if (letter in self.reads_fail) == fail:
            return
        image, name = self.failing[letter]
        offset = image.stat().st_size - 512
        self.machine.monitor(f'qemu-io {name} "write -P 0 {offset} 512"')
        self.reads_fail ^= {letter}

    def event(self, words):
        """A key script's machine event, as far as this machine has it: a
        fault is a disk's failing reads (the kernel decides the code)."""
        if words[0] == "fault":
            self.switch_reads(words[1].upper(), words[2] != "off")
        elif words[0] == "insert" and len(words) == 3 and words[1].upper() == "B":
            # The disk's directory stands for its image beside it.
            fm.change_diskette(self.machine, f"{words[2]}.IMG")
        else:
            raise Failure(f"no {' '.join(words)} on this machine")

    def exit_dump(self, run, status):
        """The end: FDPROBE's report byte from QEMU's exit status, its dump."""
        if status % 2 != 1:
            raise Failure(f"QEMU ended with {status}, not through FDPROBE\n"
                          f"{self.machine.read_log()}")
        run.report = status // 2
        run.exit_code = run.report & 7
        dump = self.dir / "EXIT.BIN"
        fm.run_tool([self.tools.m("mcopy"), "-o", "-n", "-i", str(self.a), "::EXIT.BIN",
                     str(dump)], self.log)
        data = dump.read_bytes()
        run.screens.append((data[:4000], data[4000:4004]))

    def files(self, run, work):
        run.files = image_files(self.tools, self.c, work / "fd_c", self.log)

    def run_keys(self, keys_text, views, keys_run_out=False):
        """Every wait dumped, the script's events applied and keys typed.
        views[i] tells which view wait i must come to (see
        fm.Machine.wait_for_key_wait); with keys_run_out the program is
        expected to wait once more when the keys are all typed."""
        run = Run()
        machine = self.machine
        expected = lambda waits: views[waits] if waits < len(views) else None
        machine.start()
        try:
            _, ran_out = fm.play(machine, fm.script_steps(keys_text), self.event, expected,
                                 keys_run_out=keys_run_out, screens=run.screens)
            if ran_out:
                # The runner ends such a run with code 3; here the harness does.
                run.exit_code = 3
                return run
            self.exit_dump(run, machine.wait_end())
        except TimeoutError:
            snap = machine.snapshot()  # where it stands, for a look
            run.screens.append((snap.page, snap.cursor()))
            raise
        finally:
            machine.stop()
            save_screens(run, self.dir.parent / "fd_screens")
        return run


def save_screens(run, directory):
    """The FreeDOS run's dumps as the runner writes them, for a look."""
    directory.mkdir(exist_ok=True)
    for i, (page, cursor) in enumerate(run.screens):
        (directory / f"{i:04d}.bin").write_bytes(page)
        (directory / f"{i:04d}.cur").write_bytes(cursor)


def row_text(page, row):
    return "".join(chr(c) if 32 <= c < 127 else "." for c in page[row * 160:row * 160 + 160:2])


def compare(host, dos):
    """Everything the user and the disk can tell apart."""
    problems = []
    if host.exit_code != dos.exit_code:
        problems.append(f"exit code: host {host.exit_code}, FreeDOS {dos.exit_code}")
    if len(host.screens) != len(dos.screens):
        problems.append(f"screens: host {len(host.screens)}, FreeDOS {len(dos.screens)}")
    for i, ((a, ca), (b, cb)) in enumerate(zip(host.screens, dos.screens)):
        if a != b:
            at = next(n for n in range(4000) if a[n] != b[n])
            row = at // 160
            problems.append(f"screen {i} differs at row {row + 1} column {at % 160 // 2 + 1}"
                            f"{' (attribute)' if at % 2 else ''}\n  host:    "
                            f"{row_text(a, row)}\n  FreeDOS: {row_text(b, row)}")
        if ca != cb:
            problems.append(f"screen {i}: cursor (shape, position) host {ca.hex()}, "
                            f"FreeDOS {cb.hex()}")
    for name in sorted(set(host.files) | set(dos.files)):
        if name not in dos.files:
            problems.append(f"file {name} only on the host")
        elif name not in host.files:
            problems.append(f"file {name} only on FreeDOS")
        elif host.files[name] != dos.files[name]:
            problems.append(f"file {name} differs")
    return problems


def expectations(scenario, run):
    problems = []
    if scenario.exit_code >= 0 and run.exit_code != scenario.exit_code:
        problems.append(f"exit code {run.exit_code}, want {scenario.exit_code}")
    for screen, row, column, text in scenario.shown:
        if not run.screens or screen >= len(run.screens):
            problems.append(f"no screen {screen}")
            continue
        got = row_text(run.screens[screen][0], row - 1)[column - 1:column - 1 + len(text)]
        if got != text:
            problems.append(f"screen {screen} row {row}: {got!r}, want {text!r}")
    problems += [f"{name} was left" for name in scenario.absent if name in run.files]
    return problems


def report_problems(run, end_drive):
    """FDPROBE's findings after SETUP.EXE: the start drive, the timer."""
    problems = []
    if run.report < 0:
        return problems
    if end_drive and not run.report & 8:
        problems.append(f"{end_drive}: is not current after the exit")
    if not run.report & 16:
        problems.append("interrupt 08h is not the one from before the run")
    if not run.report & 32:
        problems.append("the timer does not run at the BIOS's rate after the exit")
    return problems


def music_problems(wav, run_seconds):
    """The OPL2 recording (QEMU's wav output, which begins with the chip's
    first use): sound in every tenth of a second from the first sound to
    the last, which must come near the end of the recording (the machine
    ends soon after the program), lasting at least three fifths of the
    program's run on the wall clock (the emulated audio falls behind it on
    a busy host, and the way from the exit to the machine's end grows)."""
    with wave.open(str(wav)) as w:
        rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
        data = w.readframes(w.getnframes())
    if width != 2:
        return [f"a recording of {width}-byte samples"]
    samples = memoryview(data).cast("h")
    window = rate // 10 * channels
    loud = [max(-min(chunk), max(chunk)) > 300
            for chunk in (samples[at:at + window]
                          for at in range(0, len(samples) - window + 1, window))]
    if not any(loud):
        return ["the recording is silent"]
    first, last = loud.index(True), len(loud) - loud[::-1].index(True)
    problems = []
    if not all(loud[first:last]):
        problems.append(f"silence {(loud.index(False, first)) / 10:.1f} s into the recording")
    if len(loud) - last > 20 + len(loud) // 10:
        problems.append(f"the sound ends {(len(loud) - last) / 10:.1f} s before the recording")
    if last - first < 0.6 * run_seconds * 10:
        problems.append(f"{(last - first) / 10:.1f} s of sound for a run of {run_seconds:.1f} s")
    return problems


def shows(text):
    """A view for wait_for_key_wait: the one that shows text."""
    return lambda snap: text.encode() in snap.page[::2]


def run_own_file_fault(scenario, work, fd, host):
    """SETUP.EXE's own disk fails while the installer reads its archive:
    the kernel's critical error, which the host cannot raise at that point.
    The host's run without it tells the path prompt and, after a Retry, the
    end: screen, cursor, exit code and files."""
    retry = "R" in scenario.keys.splitlines()
    views = [host.screens[0], shows("[R]etry or [A]bort")]
    views += [host.screens[-1]] if retry else [shows(HARDWARE)]
    run = fd.run_keys("Enter\n" + scenario.keys, views)
    fd.files(run, work)
    problems = expectations(scenario, run)
    if len(run.screens) < 3 or b"(Drive D)" not in run.screens[1][0][19 * 160:20 * 160:2]:
        problems.append("no critical error box for D: while the archive is read")
    if retry:
        problems += compare(Run(host.exit_code, host.screens[:1] + host.screens[-1:], host.files),
                            Run(run.exit_code, run.screens[:1] + run.screens[-1:], run.files))
    return problems + report_problems(run, scenario.end_drive)


def run_damaged_record(scenario, work, fd, host):
    """A settings record whose signature is broken: the runner refuses the
    file, and on FreeDOS the installer says so at the prompt's cursor and
    ends with code 2 before it draws anything or touches a drive."""
    problems = []
    if host.exit_code != 2 or "holds no installer settings" not in host.log:
        problems.append(f"host: exit {host.exit_code} without the refusal: {host.log}")
    dos = fd.run_keys("", [])
    fd.files(dos, work)
    if dos.exit_code != 2:
        problems.append(f"exit code {dos.exit_code}, want 2")
    page = dos.screens[-1][0] if dos.screens else bytes(4000)
    if not any(row_text(page, row).startswith(DAMAGED) for row in range(25)):
        problems.append(f"no {DAMAGED!r} on the last screen")
    if page[79 * 2 + 1] == 0x1E:
        problems.append("the installer's title row was drawn")
    if dos.files:
        problems.append(f"files on C: {sorted(dos.files)}")
    return problems + report_problems(dos, scenario.end_drive)


def run_scenario(tools, scenario, boot, work):
    setup = setup_exe(tools, scenario, work)
    if scenario.damaged_record:
        at = setup.find(b"ZQSETUP\x1a")
        setup = setup[:at] + b"X" + setup[at + 1:]
    c_image, host_c = build_c(tools, scenario, work)
    c_free = fm.free_bytes(c_image, tools.m("mdir"), work / "tools.log")
    fd = FreeDos(tools, scenario, setup, boot, c_image, work)
    host = run_host(tools, scenario, setup, work, c_free, host_c, fd.extra)
    problems = [] if scenario.fail_own_file_at else \
        [f"host: {p}" for p in expectations(scenario, host)]
    if scenario.fail_own_file_at:
        return problems + run_own_file_fault(scenario, work, fd, host)
    if scenario.damaged_record:
        return run_damaged_record(scenario, work, fd, host)
    dos = fd.run_keys(set_keys(scenario, "B", work), host.screens,
                      keys_run_out=host.exit_code == 3)
    fd.files(dos, work)
    problems += compare(host, dos) + report_problems(dos, scenario.end_drive)
    if scenario.music:
        machine = fd.machine
        problems += music_problems(fd.dir / "adlib.wav", machine.ended_at - machine.started_at)
    return problems


def self_test():
    """The harness's own checks, without a machine: each comparison and
    check has to be able to fail."""
    page = bytes(4000)
    run = Run(0, [(page, b"\x07\x06\x17\x03")], {"C:\\A.TXT": b"a"}, report=0x38)
    other = lambda **change: Run(**{**run.__dict__, **change})
    cases = [
        (compare(run, other()), ""),
        (compare(run, other(exit_code=1)), "exit code: host 0, FreeDOS 1"),
        (compare(run, other(screens=[(page[:321] + b"\x01" + page[322:], run.screens[0][1])])),
         "screen 0 differs at row 3 column 1 (attribute)"),
        (compare(run, other(screens=[(page, b"\x22\x21\x17\x03")])), "screen 0: cursor"),
        (compare(run, other(files={"C:\\A.TXT": b"b"})), "file C:\\A.TXT differs"),
        (compare(run, other(files={})), "only on the host"),
        (report_problems(other(report=0x30), "D"), "D: is not current"),
        (report_problems(other(report=0x28), "D"), "interrupt 08h"),
        (report_problems(other(report=0x18), "D"), "the timer"),
        (report_problems(run, "D"), ""),
        (expectations(Scenario("x", "", 1), run), "exit code 0, want 1"),
        (expectations(Scenario("x", "", -1, [(0, 1, 1, "Ostrin")]), run), "screen 0 row 1"),
        (expectations(Scenario("x", "", 0, absent=("C:\\A.TXT",)), run), "C:\\A.TXT was left"),
    ]
    failures = [f"{got} (want {want!r})" for got, want in cases
                if (want == "") != (got == []) or want and not any(want in p for p in got)]
    steps = fm.script_steps("# c\nCtrl-Y\ntext:Ab\\\n!fault E 8\nEnter  # go\n")
    if steps != [("key", "ctrl-y"), ("key", "shift-a"), ("key", "b"), ("key", "backslash"),
                 ("event", ["fault", "E", "8"]), ("key", "ret")]:
        failures.append(f"script steps: {steps}")
    with tempfile.TemporaryDirectory() as tmp:
        for name, tenths, want in (("steady", [1] * 40, ""),
                                   ("gap", [1] * 10 + [0] * 8 + [1] * 22, "silence"),
                                   ("short", [1] * 20, "of sound"),
                                   ("stops early", [1] * 30 + [0] * 30, "ends")):
            wav = pathlib.Path(tmp) / f"{name}.wav"
            with wave.open(str(wav), "wb") as out:
                out.setnchannels(1)
                out.setsampwidth(2)
                out.setframerate(1000)
                out.writeframes(b"".join((b"\x00\x10" if on else b"\0\0") * 100
                                         for on in tenths))
            got = music_problems(wav, 4.0)
            if (want == "") != (got == []) or want and not any(want in p for p in got):
                failures.append(f"music {name}: {got}")
    for failure in failures:
        print(failure)
    print("FAIL" if failures else "ok")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("name", nargs="?")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--self-test", action="store_true", help="the harness's own checks")
    parser.add_argument("--disk", default="")
    parser.add_argument("--keep", action="store_true", help="keep the run's directory")
    for tool in ("runner", "stub", "demo", "pack", "probe", "mkfs", "mtools"):
        parser.add_argument(f"--{tool}")
    args = parser.parse_args()
    table = scenarios()
    if args.self_test:
        return self_test()
    if args.list:
        print(";".join(table))
        return 0
    if args.name not in table:
        parser.error(f"no scenario {args.name!r}")
    boot = os.environ.get("OSTRIN_FREEDOS_DISK") or args.disk
    if not boot or not pathlib.Path(boot).is_file():
        print(f"skipped: no FreeDOS boot diskette at {boot or '(none given)'} "
              "(set OSTRIN_FREEDOS_DISK or the CMake cache variable OSTRIN_FREEDOS_DISK)")
        return SKIP
    if not os.access(fm.QEMU, os.X_OK):
        print(f"skipped: no {fm.QEMU} (Debian's qemu-system-x86)")
        return SKIP
    tools = Tools(args.runner, args.stub, args.demo, args.pack, args.probe, args.mkfs,
                  args.mtools)
    work = pathlib.Path(tempfile.mkdtemp(prefix=f"ostrin-freedos-{args.name}-"))
    os.environ["MTOOLS_SKIP_CHECK"] = "1"  # the images' geometry is no diskette's
    try:
        problems = run_scenario(tools, table[args.name], pathlib.Path(boot), work)
    except (Failure, TimeoutError, fm.MachineEnded, RuntimeError) as error:
        problems = [f"{type(error).__name__}: {error}"]
    return outcome.report(problems, work, keep=args.keep)


if __name__ == "__main__":
    sys.exit(main())
