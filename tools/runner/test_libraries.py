#!/usr/bin/env python3
"""The libraries the runner loads, as the dynamic loader reports them
(LD_DEBUG=files): the sound's (AdPlug, SDL2 and what SDL2 brings) and the
terminal's (ncurses) only in runs that use them.

    test_libraries.py RUNNER
"""
import os
import re
import subprocess
import sys
import tempfile

RUNNER = os.path.abspath(sys.argv[1])
OPTIONAL = re.compile(r"file=\S*(libSDL2|libadplug|libncurses|libtinfo|libX11|libasound|"
                      r"libpulse|libwayland)")


def loaded(arguments, work):
    """The files the loader loaded for a run of the runner with arguments."""
    environment = dict(os.environ, LD_DEBUG="files")
    result = subprocess.run([RUNNER, *arguments], cwd=work, env=environment,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode not in (0, 3):  # 3: the key script ran out, as meant
        sys.exit("%s failed (%d): %s" % (arguments, result.returncode, result.stderr[-2000:]))
    return set(match.group(1) for match in OPTIONAL.finditer(result.stderr))


def main():
    failures = 0
    with tempfile.TemporaryDirectory(prefix="ostrin-libraries-") as work:
        keys = os.path.join(work, "none.keys")
        with open(keys, "w") as script:
            script.write("# no key: the run ends at the first key wait\n")
        cases = [
            ("--help", ["--help"], set()),
            ("a key script, muted", ["--keys", keys, "--mute"], set()),
            ("a key script, not slowed", ["--keys", keys], set()),
            ("a key script with --wav", ["--keys", keys, "--wav", os.path.join(work, "a.wav")],
             {"libadplug", "libSDL2"}),
        ]
        for name, arguments, expected in cases:
            got = loaded(arguments, work)
            ok = expected <= got if expected else not got
            failures += not ok
            print("%s %s: %s" % ("ok  " if ok else "FAIL", name, ", ".join(sorted(got)) or "none"))
    print("%d failed" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
