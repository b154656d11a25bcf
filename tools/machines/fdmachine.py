"""A FreeDOS machine: QEMU with the FreeDOS boot diskette in A:, disk images
made for the run, the monitor for keys, screens and disk changes. The
FreeDOS tests and the runner's --machine=freedos (freedos_run.py) both run
their machines through it.

The keyboard is QEMU's emulated one (the monitor's sendkey: interrupt 9 and
the BIOS, as on a real PC); nothing of the harness is resident in DOS. The
program waits for a key when the BIOS keyboard buffer is empty and the text
page and the cursor stay the same over several BIOS timer ticks (guest time,
so a slow host does not shorten the wait) and a wall-clock interval.
"""
import ctypes
import pathlib
import re
import shutil
import signal
import socket
import subprocess
import time

QEMU = "/usr/libexec/qemu-system-i386"  # the binary: /usr/bin's is a wrapper around it

# The geometry QEMU gives an IDE disk, which FreeDOS checks the partition against.
HEADS, SECTORS = 16, 63
PARTITION_OFFSET = SECTORS * 512

BDA = 0x400
KEY_HEAD, KEY_TAIL, VIDEO_MODE, CURSOR_POS, CURSOR_SHAPE, TICKS = 0x1A, 0x1C, 0x49, 0x50, 0x60, 0x6C

# QEMU's names for the keys of a key script (see tools/runner/key_script.h).
NAMED_KEYS = {
    "enter": "ret", "esc": "esc", "backspace": "backspace", "tab": "tab", "home": "home",
    "end": "end", "left": "left", "right": "right", "up": "up", "down": "down",
    "ins": "insert", "del": "delete", "space": "spc",
}
NAMED_KEYS.update({f"f{n}": f"f{n}" for n in range(1, 11)})
NAMED_KEYS.update({f"ctrl-{c}": f"ctrl-{c}" for c in "abcdefghijklmnopqrstuvwxyz"})
CHAR_KEYS = {
    " ": "spc", "\\": "backslash", ":": "shift-semicolon", ";": "semicolon", ".": "dot",
    ",": "comma", "-": "minus", "_": "shift-minus", "/": "slash", "=": "equal",
    "'": "apostrophe", "[": "bracket_left", "]": "bracket_right", "!": "shift-1",
    "~": "shift-grave_accent", "$": "shift-4", "#": "shift-3", "`": "grave_accent",
    "@": "shift-2", "%": "shift-5", "^": "shift-6", "&": "shift-7", "*": "shift-8",
    "(": "shift-9", ")": "shift-0", "+": "shift-equal", "{": "shift-bracket_left",
    "}": "shift-bracket_right", "|": "shift-backslash", '"': "shift-apostrophe",
    "<": "shift-comma", ">": "shift-dot", "?": "shift-slash",
}


def qemu_key(word):
    """QEMU's sendkey name for one key of a script: a name or one character."""
    if word.lower() in NAMED_KEYS:
        return NAMED_KEYS[word.lower()]
    if len(word) == 1:
        if word.isdigit() or word.islower():
            return word
        if word.isupper():
            return "shift-" + word.lower()
        if word in CHAR_KEYS:
            return CHAR_KEYS[word]
    raise ValueError(f"no emulated key for {word!r}")


def script_steps(text):
    """A key script as ("key", qemu name) and ("event", words) steps."""
    steps = []
    for line in text.splitlines():
        line = line.rstrip("\r")
        if line.startswith("text:"):
            steps += [("key", qemu_key(ch)) for ch in line[len("text:"):]]
            continue
        line = line.split("#", 1)[0].strip() if not line.startswith("#") else ""
        if not line:
            continue
        if line.startswith("!"):
            steps.append(("event", line[1:].split()))
        else:
            steps.append(("key", qemu_key(line)))
    return steps


def run_tool(command, log):
    result = subprocess.run(command, capture_output=True, text=True)
    with open(log, "a") as out:
        out.write(" ".join(map(str, command)) + "\n" + result.stdout + result.stderr)
    if result.returncode != 0:
        raise RuntimeError(f"{command[0]} failed: {result.stderr.strip()}")


def make_hard_disk(path, cylinders, cluster_sectors, mkfs, log, spare=0):
    """A disk of that many cylinders: a partition table with one FAT16
    partition from the second track to the end, formatted; spare sectors
    behind it belong to no partition."""
    total = cylinders * HEADS * SECTORS
    disk = bytearray(512)
    entry = 446
    last_cylinder = cylinders - 1
    disk[entry:entry + 8] = bytes([0x80, 1, 1, 0, 0x06 if total > 65535 else 0x04, HEADS - 1,
                                   SECTORS | (last_cylinder >> 8) << 6, last_cylinder & 0xFF])
    disk[entry + 8:entry + 12] = SECTORS.to_bytes(4, "little")
    disk[entry + 12:entry + 16] = (total - SECTORS).to_bytes(4, "little")
    disk[510:512] = b"\x55\xAA"
    with open(path, "wb") as out:
        out.write(disk)
        out.truncate((total + spare) * 512)
    run_tool([mkfs, "-F", "16", "-s", str(cluster_sectors), "--offset", str(SECTORS), "-h",
              str(SECTORS), "-g", f"{HEADS}/{SECTORS}", str(path), str((total - SECTORS) // 2)],
             log)


def mtools_image(image):
    """mtools' name for an image: a hard disk's partition or a whole diskette."""
    image = pathlib.Path(image)
    return f"{image}@@{PARTITION_OFFSET}" if image.stat().st_size > 2949120 else str(image)


def put_files(image, files, mcopy, log):
    """Copies {DOS path: bytes or host path} onto the image."""
    staging = pathlib.Path(str(image) + ".in")
    staging.mkdir(exist_ok=True)
    for dos_path, contents in files.items():
        parts = dos_path.split("\\")
        source = staging / parts[-1]
        if isinstance(contents, (bytes, bytearray)):
            source.write_bytes(contents)
        else:
            source = pathlib.Path(contents)
        run_tool([mcopy, "-o", "-i", mtools_image(image), str(source), "::" + "/".join(parts)], log)


# The standard diskettes, smallest first: kilobytes and the bytes free once
# mkfs.fat has formatted one (FAT12).
DISKETTES = ((360, 362496), (720, 730112), (1200, 1213952), (1440, 1457664), (2880, 2931712))
# A person takes seconds to change a disk; a key at once, within a second of
# the installer's last look at the drive, finds FreeDOS still answering from
# the disk it held.
DISK_CHANGE_SECONDS = 2.5


def diskette_image(directory, out, mkfs, mcopy, log, kilobytes=None):
    """The diskette a disk directory stands for: its image beside it
    (DIR.IMG, as ostrin-pack --images writes it) copied to out, else one
    made from the directory's files, of that size (the drive's: QEMU's
    drive takes the kind of diskette it started with) or the smallest
    standard diskette they fit."""
    directory = pathlib.Path(directory)
    beside = directory.with_name(directory.name + ".IMG")
    if beside.is_file():
        shutil.copyfile(beside, out)
        return out
    files = sorted(p for p in directory.iterdir() if p.is_file())
    needed = sum(-(-p.stat().st_size // 1024) * 1024 for p in files)
    fitting = [kb for kb, free in DISKETTES
               if free >= needed and kilobytes in (None, kb)]
    if not fitting:
        raise ValueError(f"{directory}: {needed} bytes of files fit no "
                         f"{f'{kilobytes} KB ' if kilobytes else ''}diskette")
    pathlib.Path(out).unlink(missing_ok=True)
    run_tool([mkfs, "-C", str(out), str(fitting[0])], log)
    if files:
        run_tool([mcopy, "-o", "-m", "-i", str(out)] + [str(p) for p in files] + ["::"], log)
    return out


def change_diskette(machine, image, drive="floppy1"):
    """The diskette in the drive changed for image, given the time a person
    takes."""
    machine.monitor(f"change {drive} {image} raw")
    time.sleep(DISK_CHANGE_SECONDS)


def fat16_sectors(image, name, fraction=0.0):
    """A sector number of the disk image: the first of the FAT ("<fat>"),
    of the root directory ("<root>"), or the one at that fraction of a root
    directory file (mtools writes a file on a fresh image in one run of
    clusters)."""
    with open(image, "rb") as disk:
        disk.seek(PARTITION_OFFSET)
        boot = disk.read(512)
        word = lambda at: int.from_bytes(boot[at:at + 2], "little")
        cluster_sectors, reserved, fats = boot[13], word(14), boot[16]
        root_entries, fat_sectors = word(17), word(22)
        root = SECTORS + reserved + fats * fat_sectors
        if name in ("<fat>", "<root>"):
            return SECTORS + reserved if name == "<fat>" else root
        disk.seek(root * 512)
        directory = disk.read(root_entries * 32)
    stem, _, extension = name.upper().partition(".")
    wanted = (stem.ljust(8) + extension.ljust(3)).encode()
    for at in range(0, len(directory), 32):
        if directory[at:at + 11] == wanted:
            first = int.from_bytes(directory[at + 26:at + 28], "little")
            size = int.from_bytes(directory[at + 28:at + 32], "little")
            data = root + root_entries * 32 // 512
            return data + (first - 2) * cluster_sectors + int(size * fraction) // 512
    raise RuntimeError(f"no {name} on {image}")


def make_directories(image, directories, mmd, log):
    for directory in directories:
        run_tool([mmd, "-i", mtools_image(image), "::" + directory.replace("\\", "/")], log)


def free_bytes(image, mdir, log):
    """The free space of the image's file system, as DOS counts it."""
    result = subprocess.run([mdir, "-i", mtools_image(image), "::"], capture_output=True,
                            text=True)
    match = re.search(r"([\d ]+) bytes free", result.stdout)
    if not match:
        raise RuntimeError(f"mdir: no free figure: {result.stdout}{result.stderr}")
    return int(match.group(1).replace(" ", ""))


class Snapshot:
    """The text page, the cursor and the keyboard buffer at one moment."""

    def __init__(self, page, bda):
        self.page = page
        self.bda = bda

    def cursor(self):
        """The shape and position words as the BIOS data area holds them,
        as the runner's NNNN.cur has them."""
        return self.bda[CURSOR_SHAPE:CURSOR_SHAPE + 2] + self.bda[CURSOR_POS:CURSOR_POS + 2]

    def keys_pending(self):
        return self.bda[KEY_HEAD:KEY_HEAD + 2] != self.bda[KEY_TAIL:KEY_TAIL + 2]

    def ticks(self):
        return int.from_bytes(self.bda[TICKS:TICKS + 4], "little")

    def started(self):
        """Whether the test's own program has been started (FDPROBE S)."""
        return self.bda[0xF4:0xF8] == b"RUN\0"

    def same_view(self, other):
        return other is not None and self.page == other.page and self.cursor() == other.cursor()


def end_with_parent():
    """In QEMU's process before it starts: the kernel ends it when the
    harness ends, however that happens (a test's time-out included)."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class MachineEnded(Exception):
    pass


class Machine:
    """One QEMU run; work is its own directory (images, monitor, dumps)."""

    def __init__(self, work, cpu=None, adlib_wav=None, window=False):
        self.work = pathlib.Path(work)
        self.window = window  # QEMU's window and keyboard rather than none
        self.drives = []  # QEMU -drive options
        self.cpu = cpu
        self.adlib_wav = adlib_wav
        self.process = None
        self.sock = None
        self.polls = 0
        self.started_at = None  # when the test's program was first seen started
        self.ended_at = None  # when QEMU was seen ended

    def floppy(self, index, image):
        self.drives.append(f"file={image},format=raw,if=floppy,index={index}")

    def hard_disk(self, index, image):
        self.drives.append(f"file={image},format=raw,if=ide,index={index}")

    def start(self):
        monitor = self.work / "monitor.sock"
        command = [QEMU] + ([] if self.window else ["-display", "none"])
        command += ["-m", "16", "-boot", "a", "-no-reboot",
                   "-monitor", f"unix:{monitor},server,nowait",
                   "-device", "isa-debug-exit,iobase=0xf4,iosize=0x01"]
        if self.cpu:
            command += ["-cpu", self.cpu]
        if self.adlib_wav:
            command += ["-audiodev", f"wav,id=snd0,path={self.adlib_wav}",
                        "-device", "adlib,audiodev=snd0"]
        for drive in self.drives:
            command += ["-drive", drive]
        self.log = open(self.work / "qemu.log", "w")
        self.process = subprocess.Popen(command, cwd=self.work, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT,
                                        preexec_fn=end_with_parent)
        deadline = time.monotonic() + 20
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(str(monitor))
                break
            except OSError:
                self.sock.close()
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise MachineEnded(f"QEMU did not start: {self.read_log()}")
                time.sleep(0.05)
        self._answer()

    def read_log(self):
        self.log.flush()
        return (self.work / "qemu.log").read_text(errors="replace")

    def _answer(self):
        data = b""
        while not data.endswith(b"(qemu) "):
            chunk = self.sock.recv(65536)
            if not chunk:
                raise MachineEnded("the monitor closed")
            data += chunk
        return data.decode(errors="replace")

    def monitor(self, command):
        if self.process.poll() is not None:
            raise MachineEnded("QEMU has ended")
        try:
            self.sock.sendall(command.encode() + b"\n")
            return self._answer()
        except OSError as error:
            raise MachineEnded(str(error))

    def memory(self, address, size):
        name = f"mem{self.polls % 2}.bin"
        self.polls += 1
        self.monitor(f"pmemsave {address:#x} {size} {name}")
        return (self.work / name).read_bytes()

    def snapshot(self):
        bda = self.memory(BDA, 256)
        page = self.memory(0xB0000 if bda[VIDEO_MODE] == 7 else 0xB8000, 4000)
        snap = Snapshot(page, bda)
        if self.started_at is None and snap.started():
            self.started_at = time.monotonic()
        return snap

    def sendkey(self, name, timeout=30):
        """Types one key and returns once the BIOS has put it into its
        buffer (the tail pointer moved: only interrupt 9 moves it)."""
        tail = self.memory(BDA + KEY_TAIL, 2)
        self.monitor(f"sendkey {name}")
        deadline = time.monotonic() + timeout
        while self.memory(BDA + KEY_TAIL, 2) == tail:
            if time.monotonic() > deadline:
                raise TimeoutError(f"the key {name} did not reach the BIOS")
            time.sleep(0.01)

    def wait_for_key_wait(self, expected=None, timeout=240, ticks=5, seconds=0.3, settle=5.0,
                          until=None):
        """The snapshot once the program waits for a key (see the module's
        comment). With expected, a (page, cursor) pair or a test of the
        snapshot: once the waiting view is that one, so that a pause of the program's on the way there
        is not taken for the wait; a view that stays settle seconds without
        being it is returned all the same (the run has gone another way).
        With until: once until(snapshot) holds. A machine that has not
        started the program within START_LIMIT seconds never will (FreeDOS
        did not boot, or stopped at a disk it cannot read), however long
        timeout allows."""
        now = time.monotonic()
        deadline = now + timeout
        start_deadline = now + min(timeout, START_LIMIT)
        stable = None
        since_tick = since_time = 0
        while time.monotonic() < deadline:
            snap = self.snapshot()
            if not snap.started() and time.monotonic() > start_deadline:
                raise TimeoutError(f"the machine did not start the program in {START_LIMIT} s "
                                   "(did FreeDOS boot, can it read its disks?)")
            if until is not None:
                if until(snap):
                    return snap
            elif not snap.started() or snap.keys_pending() or not snap.same_view(stable):
                stable, since_tick, since_time = snap, snap.ticks(), time.monotonic()
            elif (snap.ticks() - since_tick) % 0x1800B0 >= ticks and \
                    time.monotonic() - since_time >= seconds:
                if expected is None or time.monotonic() - since_time >= settle or \
                        (expected(snap) if callable(expected) else
                         (snap.page, snap.cursor()) == tuple(expected)):
                    return snap
            time.sleep(0.02)
        raise TimeoutError("the program did not come to a key wait")

    def key_taken(self, timeout=60):
        """Whether the program has taken the keys typed (the BIOS buffer is
        empty again); False when the machine ends first: then nobody was
        waiting for them (the program had ended already)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                if not self.snapshot().keys_pending():
                    return True
            except MachineEnded:
                return False
            time.sleep(0.01)
        raise TimeoutError("the program does not take the key typed")

    def wait_end(self, timeout=240, stall=None):
        """QEMU's exit status once the machine has ended itself (timeout
        None: however long that takes). With stall, a number of seconds: a
        program whose view stands still that long without the machine
        ending has stopped, and the wait ends with a TimeoutError."""
        deadline = None if timeout is None else time.monotonic() + timeout
        stable, since = None, time.monotonic()
        while True:
            try:
                status = self.process.wait(timeout=1.0)
                self.ended_at = time.monotonic()
                return status
            except subprocess.TimeoutExpired:
                pass
            if deadline is not None and time.monotonic() >= deadline:
                raise TimeoutError("the machine did not end")
            if stall is None:
                continue
            try:
                snap = self.snapshot()
            except MachineEnded:
                continue
            if not snap.same_view(stable):
                stable, since = snap, time.monotonic()
            elif time.monotonic() - since >= stall:
                raise TimeoutError(f"the program stood still for {stall} s without ending")

    def stop(self):
        if self.sock:
            self.sock.close()
        if self.process and self.process.poll() is None:
            self.process.kill()  # by its own process id
            self.process.wait()
        if self.process:
            self.log.close()


# How long a booting machine may take to start the test's program: FreeDOS
# boots in seconds, so a machine that has not started it by then is stuck.
START_LIMIT = 300

# How long a view that is no expected one must stand still before the keys
# are taken to have run out at it: far longer than any pause of the program.
RUN_OUT_TICKS, RUN_OUT_SECONDS = 36, 3.0


def play(machine, steps, on_event, expected=lambda waits: None, keys_run_out=None,
         timeout=240, screens=None):
    """Types a key script's steps (script_steps) into a started machine: at
    every key wait its view is dumped, the events before the key are applied
    (on_event(words)) and the key typed. expected(n) tells which view wait n
    must come to (see Machine.wait_for_key_wait). keys_run_out: whether the
    program waits once more after the last key (True), ends (False), or
    either (None: a view that stays RUN_OUT_SECONDS is such a wait). Returns
    the dumps, (page, cursor) pairs, and whether the keys ran out; then the
    last view is dumped twice, as the runner dumps it at the wait and at the
    end. The machine may have ended meanwhile: the program ended with keys
    left, as it may. With screens, a list, the dumps go there as they are
    taken (a run that times out keeps those taken)."""
    screens = [] if screens is None else screens
    pending = []
    try:
        for kind, value in steps:
            if kind == "event":
                pending.append(value)
                continue
            snap = machine.wait_for_key_wait(expected(len(screens)), timeout=timeout)
            screens.append((snap.page, snap.cursor()))
            for words in pending:
                on_event(words)
            pending = []
            # A wait is one only if the program takes the key: the view it
            # ended with can stand still long enough too.
            try:
                machine.sendkey(value)
                taken = machine.key_taken()
            except MachineEnded:
                taken = False
            if not taken:
                screens.pop()
                return screens, False
        for words in pending:
            on_event(words)
        if keys_run_out is False:
            return screens, False
        if keys_run_out:
            snap = machine.wait_for_key_wait(expected(len(screens)), timeout=timeout)
        else:
            snap = machine.wait_for_key_wait(None, timeout=timeout, ticks=RUN_OUT_TICKS,
                                             seconds=RUN_OUT_SECONDS)
        screens += [(snap.page, snap.cursor())] * 2
        return screens, True
    except MachineEnded:
        return screens, False
