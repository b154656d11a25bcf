"""How the Python test programs end: every problem on a line of its own,
the work directory kept for inspection when there were any (or when asked),
and "ok" or "FAIL" last, as CTest's output is read."""

import shutil


def report(problems, work, keep=False):
    for problem in problems:
        print(problem)
    if problems or keep:
        print(f"kept for inspection: {work}")
    else:
        shutil.rmtree(work)
    print("FAIL" if problems else "ok")
    return 1 if problems else 0
