#!/usr/bin/env python3
"""`cmake --install` of the build tree into a DESTDIR with PREFIX /usr/local,
then the installed programs run from there: the packer builds with the
installed DOS program, the runner installs the installed demo, the man
pages render without warnings and the bash completions answer.

Usage: test_install.py BUILD_DIR CMAKE
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import outcome  # noqa: E402

PREFIX = "/usr/local"
INSTALLED = [
    "bin/ostrin-setup", "bin/ostrin-pack", "share/ostrin/STUB.EXE", "share/ostrin/SETUP.EXE",
    "share/ostrin/KEYHELP.COM", "share/ostrin/FDPROBE.COM", "share/ostrin/fdmachine.py",
    "share/ostrin/freedos_run.py",
    "share/man/man1/ostrin-setup.1", "share/man/man1/ostrin-pack.1",
    "share/bash-completion/completions/ostrin-setup",
    "share/bash-completion/completions/ostrin-pack",
    "lib/ostrin/ostrin-setup-terminal.so", "lib/ostrin/ostrin-setup-sound.so",
    "libexec/ostrin-setup-with-modules",
]
# (the words typed, the word being completed last) -> what must be offered,
# in a directory holding GAME.EXE, notes.txt and the directory sub.
COMPLETIONS = [
    (["ostrin-setup", "--m"], ["--machine", "--mono", "--mute"]),
    (["ostrin-setup", "--fm", ""], ["absent", "present"]),
    (["ostrin-setup", "--fm", "=", "p"], ["present"]),
    (["ostrin-setup", "--blocks", ""], ["0", "1", "2"]),
    (["ostrin-setup", "--machine", "=", ""], ["dosbox", "freedos", "host"]),
    (["ostrin-setup", "--drive", "C=s"], ["C=sub"]),
    (["ostrin-setup", "--screens", ""], ["sub"]),
    (["ostrin-setup", ""], ["GAME.EXE", "sub"]),
    (["ostrin-pack", "b"], ["build"]),
    (["ostrin-pack", "build", "--le"], ["--level"]),
    (["ostrin-pack", "build", "--level", ""], ["1", "2"]),
    (["ostrin-pack", "build", "-o", "GAME.EXE", ""], ["sub"]),
    (["ostrin-pack", "test", ""], ["GAME.EXE", "notes.txt", "sub"]),
    (["ostrin-pack", "list", "--"], ["--help"]),
]


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def completion_problems(root, work):
    """Each case of the table through the installed completion scripts,
    sourced into a plain bash (no bash-completion package needed)."""
    place = work / "complete"
    (place / "sub").mkdir(parents=True)
    (place / "GAME.EXE").write_bytes(b"MZ")
    (place / "notes.txt").write_text("x")
    scripts = root / "share/bash-completion/completions"
    problems = []
    for words, want in COMPLETIONS:
        function = "_ostrin_setup" if words[0] == "ostrin-setup" else "_ostrin_pack"
        quoted = " ".join("'" + w + "'" for w in words)
        program = (f"source {scripts / 'ostrin-setup'}; source {scripts / 'ostrin-pack'}; "
                   f"COMP_WORDS=({quoted}); COMP_CWORD={len(words) - 1}; {function}; "
                   "printf '%s\\n' \"${COMPREPLY[@]}\"")
        result = run(["bash", "--norc", "-c", program], cwd=place)
        got = sorted(line for line in result.stdout.splitlines() if line)
        if got != sorted(want) or result.stderr:
            problems.append(f"completing {words}: {got} {result.stderr.strip()}, want {want}")
    return problems


def man_problems(root):
    problems = []
    for name in ("ostrin-setup", "ostrin-pack"):
        page = root / f"share/man/man1/{name}.1"
        result = run(["man", "--warnings", "-l", str(page)], env={**os.environ, "MANWIDTH": "80"})
        if result.returncode != 0 or result.stderr:
            problems.append(f"man {name}: {result.returncode} {result.stderr.strip()}")
        if not re.search(rf"^NAME\n +{name} +- ", result.stdout, re.M) or \
                "EXIT STATUS" not in result.stdout:
            problems.append(f"man {name}: no NAME line or exit status:\n{result.stdout[:300]}")
    return problems


def program_problems(build, root, work):
    """The installed packer makes an installer with the installed STUB.EXE,
    and the installed runner runs the installed demo: each swapped for an
    installer of another game's settings, which only the installed copy
    carries."""
    pack, setup = root / "bin/ostrin-pack", root / "bin/ostrin-setup"
    problems = []
    for program in (pack, setup):
        result = run([str(program), "--version"])
        if result.returncode != 0 or not result.stdout.startswith(program.name + " "):
            problems.append(f"{program.name} --version: {result.returncode} {result.stdout}")
    settings = run([str(build / "tools/ostrin-pack"), "settings", str(build / "dos/STUB.EXE")])
    lines = [("title = Star Miner Setup 2.0" if line.startswith("title ") else
              "default_path = C:\\MINER\\" if line.startswith("default_path ") else line)
             for line in settings.stdout.splitlines()]
    (work / "miner.txt").write_text("\n".join(lines) + "\n")
    game = work / "game"
    game.mkdir()
    (game / "MINER.DAT").write_bytes(bytes(range(256)) * 40)
    other = work / "other_stub.exe"
    result = run([str(build / "tools/ostrin-pack"), "build", "-o", str(other), "--settings",
                  str(work / "miner.txt"), str(game)])
    if result.returncode != 0:
        return problems + [f"the build's packer: {result.stderr}"]
    shutil.copyfile(other, root / "share/ostrin/STUB.EXE")
    made = work / "MADE.EXE"
    result = run([str(pack), "build", "-o", str(made), str(game)])
    shown = run([str(pack), "settings", str(made)]).stdout
    if result.returncode != 0 or "title = Star Miner Setup 2.0" not in shown:
        problems.append(f"installed packer: not the installed STUB.EXE: {result.stderr}{shown}")
    shutil.copyfile(made, root / "share/ostrin/SETUP.EXE")
    (work / "enter.keys").write_text("Enter\n")
    drive_c = work / "c"
    drive_c.mkdir()
    # --wav: the installed runner loads its installed sound module.
    wav = work / "run.wav"
    result = run([str(setup), "--keys", str(work / "enter.keys"), "--drive", f"C={drive_c}",
                  "--wav", str(wav)])
    installed = drive_c / "MINER" / "MINER.DAT"
    if result.returncode != 0 or not installed.is_file() or not wav.is_file() or \
            installed.read_bytes() != (game / "MINER.DAT").read_bytes():
        problems.append(f"installed runner: not the installed demo: {result.returncode} "
                        f"{result.stderr}")
    # ... and in DOSBox, with its installed KEYHELP.COM.
    shutil.rmtree(drive_c / "MINER", ignore_errors=True)
    result = run([str(setup), "--machine=dosbox", "--keys", str(work / "enter.keys"),
                  "--drive", f"C={drive_c}"])
    if result.returncode != 0 or not installed.is_file() or \
            installed.read_bytes() != (game / "MINER.DAT").read_bytes():
        problems.append(f"installed runner in DOSBox: {result.returncode} {result.stderr}")
    return problems


def main():
    build, cmake = pathlib.Path(sys.argv[1]), sys.argv[2]
    work = pathlib.Path(tempfile.mkdtemp(prefix="ostrin-install-"))
    destdir = work / "dest"
    result = run([cmake, "--install", str(build), "--prefix", PREFIX],
                 env={**os.environ, "DESTDIR": str(destdir)})
    root = destdir / PREFIX.lstrip("/")
    problems = [f"cmake --install: {result.stdout}{result.stderr}"] if result.returncode else []
    problems += [f"not installed: {PREFIX}/{path}" for path in INSTALLED
                 if not (root / path).is_file()]
    if not problems:
        problems += man_problems(root) + completion_problems(root, work)
        problems += program_problems(build, root, work)
    return outcome.report(problems, work)


if __name__ == "__main__":
    sys.exit(main())
