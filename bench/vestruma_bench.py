"""vestruma's methods 1 and 4 on lists of a million lines, beside sed and paste doing the same
joins on the same files in the same run."""

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import generate  # noqa: E402
from measure import machine, measure, table  # noqa: E402

LINES = 1_000_000
GOAL = 1.5


def run(workdir, build_dir):
    """Generates the inputs in `workdir`, times the commands there and returns the section."""
    workdir = Path(workdir)
    workdir.mkdir(parents=True, exist_ok=True)
    vestruma = Path(build_dir).resolve() / "vestruma" / "vestruma"
    generate.path_list(workdir / "a.txt", LINES, seed=1)
    generate.path_list(workdir / "b.txt", LINES, seed=2)

    sed = measure("sed 's/^/TEXT/' a.txt", "sed 's/^/TEXT/' a.txt > sed.out", workdir)
    method1 = measure("vestruma TEXT a.txt (method 1)", f"'{vestruma}' TEXT a.txt", workdir)
    paste = measure("paste -d '' a.txt b.txt", "paste -d '' a.txt b.txt > paste.out", workdir)
    method4 = measure("vestruma a.txt b.txt (method 4)", f"'{vestruma}' a.txt b.txt", workdir)

    def goal(result, baseline):
        met = "met" if result.ratio_to(baseline) <= GOAL else "missed"
        return f"<= {GOAL}x ({met})"

    rows = [(sed, None, ""), (method1, sed, goal(method1, sed)),
            (paste, None, ""), (method4, paste, goal(method4, paste))]
    inputs = (f"Inputs: two lists of {LINES:,} DOS paths in CR LF (about 34 bytes a line, "
              f"bench/generate.py `path_list`); median of the runs, each command on the same "
              f"files in one run.")
    return ("## vestruma\n\n"
            f"Machine: {machine()}.\n\n{inputs}\n\n"
            + table(f"{LINES:,} lines", rows))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: python3 bench/vestruma_bench.py BUILD_DIR")
    import tempfile
    with tempfile.TemporaryDirectory(prefix="vestruma-bench-") as work:
        print(run(work, sys.argv[1]))
