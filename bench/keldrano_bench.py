"""keldrano's whole-list passes on large lists: /nodoubleC and /reverse against awk and tac,
the peak memory of each pass at several list lengths, and the result checked against a
simple reference on the same data."""

import filecmp
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate import path_list  # noqa: E402
from measure import RUNS, machine, measure, table  # noqa: E402

MAIN_LINES = 1_000_000
SIZES = (250_000, 1_000_000, 4_000_000)
SMALL_LINES = 1_000  # its peak stands for the fixed buffers


def list_name(lines):
    return f"list{lines}.txt"


def kept_lines(workdir):
    """Lines of keldrano.lst that are not blank."""
    with open(os.path.join(workdir, "keldrano.lst"), "rb") as lst:
        return sum(1 for line in lst if line != b"\r\n")


def speed(workdir, exe):
    main = list_name(MAIN_LINES)
    ours = measure(f"keldrano {MAIN_LINES:,} lines /nodoubleC /reverse",
                   f"'{exe}' {main} /nodoubleC /reverse", workdir)
    reference = measure("awk '!seen[toupper($0)]++' \\| tac",
                        f"LC_ALL=C awk '!seen[toupper($0)]++' {main} | tac > reference.lst",
                        workdir)
    same = filecmp.cmp(os.path.join(workdir, "keldrano.lst"),
                       os.path.join(workdir, "reference.lst"), shallow=False)
    text = table("Time, side by side", [
        (ours, reference, "at most 0.50x"),
        (reference, None, ""),
    ])
    verdict = "identical" if same else "DIFFERENT"
    text += (f"\nThe {MAIN_LINES:,}-line result of keldrano and that of awk and tac are "
             f"**{verdict}** byte for byte (CR LF lines, no blank lines in the input).\n")
    return text, same


def memory(workdir, exe, option, goal, per_kept_line):
    """Peak resident memory of one option at every size; with `per_kept_line`, also what each
    kept line adds above the peak of a small list."""
    base = measure("small", f"'{exe}' {list_name(SMALL_LINES)} {option}", workdir, runs=1)
    base_kept = kept_lines(workdir)
    header = ["list lines", "median s", "peak MiB"]
    if per_kept_line:
        header += ["kept lines", f"bytes a kept line above {SMALL_LINES:,} lines"]
    lines = [f"### Peak memory of {option}", "",
             f"A {SMALL_LINES:,}-line list peaks at {base.peak_kib / 1024:.1f} MiB. Goal: {goal}.",
             "", "| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for n in SIZES:
        result = measure(option, f"'{exe}' {list_name(n)} {option}", workdir, runs=1)
        row = [f"{n:,}", f"{result.seconds:.3f}", f"{result.peak_kib / 1024:.1f}"]
        if per_kept_line:
            kept = kept_lines(workdir)
            extra = (result.peak_kib - base.peak_kib) * 1024 / (kept - base_kept)
            row += [f"{kept:,}", f"{extra:.1f}"]
        lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines) + "\n"


def run(workdir, build_dir):
    exe = os.path.abspath(os.path.join(build_dir, "keldrano", "keldrano"))
    for n in sorted(set(SIZES + (MAIN_LINES, SMALL_LINES))):
        path_list(os.path.join(workdir, list_name(n)), n)
    timing, same = speed(workdir, exe)
    parts = [
        "## keldrano", "",
        f"Machine: {machine()}. Lists from `generate.path_list` (about 34 bytes a line, a fifth "
        f"of the lines repeating an earlier one, half of those in small letters); {RUNS} runs "
        "per timing, the median.", "",
        timing,
        memory(workdir, exe, "/nodoubleC", "about 16 bytes a kept line", True),
        memory(workdir, exe, "/reverse", "the same peak at every length", False),
    ]
    if not same:
        parts.append("**The result differs from the reference.**\n")
    return "\n".join(parts)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: keldrano_bench.py BUILD_DIR")
    with tempfile.TemporaryDirectory() as workdir:
        print(run(workdir, sys.argv[1]))
