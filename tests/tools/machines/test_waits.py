"""The FreeDOS machine's waits end when the machine is stuck: one that never
starts the test's program, and a program that stands still after its last
key without ending, give a TimeoutError soon, not after the hours a whole
install may take. The machine is a stand-in here: its snapshots are made
up, its QEMU process never ends."""

import pathlib
import subprocess
import sys
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tools" / "machines"))
import fdmachine as fm  # noqa: E402


class NeverEnds:
    def wait(self, timeout=None):
        time.sleep(min(timeout or 0.05, 0.05))
        raise subprocess.TimeoutExpired("qemu", timeout)


def snapshot(started, page=b" " * 4000, ticks=0):
    bda = bytearray(256)
    bda[fm.TICKS:fm.TICKS + 4] = ticks.to_bytes(4, "little")
    if started:
        bda[0xF4:0xF8] = b"RUN\0"
    return fm.Snapshot(page, bytes(bda))


class StandIn(fm.Machine):
    def __init__(self, snaps):
        super().__init__("/nonexistent")
        self.process = NeverEnds()
        self.snaps = snaps

    def snapshot(self):
        return self.snaps(time.monotonic())


class Waits(unittest.TestCase):
    def setUp(self):
        self.limit = fm.START_LIMIT
        fm.START_LIMIT = 0.3

    def tearDown(self):
        fm.START_LIMIT = self.limit

    def test_a_machine_that_never_starts_the_program_ends_the_wait(self):
        machine = StandIn(lambda now: snapshot(started=False))
        begun = time.monotonic()
        with self.assertRaisesRegex(TimeoutError, "did not start the program"):
            machine.wait_for_key_wait(timeout=3600)
        self.assertLess(time.monotonic() - begun, 30)

    def test_a_started_program_still_comes_to_its_key_wait(self):
        # Started within the limit, the program's still view is its key wait.
        first, polls = time.monotonic(), [0]

        def ticking(now):
            polls[0] += 1  # the BIOS clock runs on, the view stands still
            return snapshot(started=now - first > 0.1, ticks=polls[0])
        machine = StandIn(ticking)
        self.assertTrue(machine.wait_for_key_wait(timeout=60).started())

    def test_a_program_that_stands_still_without_ending_ends_the_wait_for_its_end(self):
        machine = StandIn(lambda now: snapshot(started=True))
        begun = time.monotonic()
        with self.assertRaisesRegex(TimeoutError, "stood still"):
            machine.wait_end(timeout=None, stall=0.5)
        self.assertLess(time.monotonic() - begun, 30)

    def test_a_changing_view_keeps_the_wait_for_the_end_going(self):
        machine = StandIn(lambda now: snapshot(True, page=str(int(now * 20)).encode().ljust(4000)))
        with self.assertRaisesRegex(TimeoutError, "did not end"):
            machine.wait_end(timeout=2.5, stall=0.5)


if __name__ == "__main__":
    unittest.main()
