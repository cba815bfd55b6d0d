"""keldrano's whole-list passes on large lists: /nodoubleC and /reverse against awk and tac,
the peak memory of each pass at several list lengths, and the result checked against a simple
reference on the same data. What the flush to disk costs is measured in durability_bench.py."""

import filecmp
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate import path_list  # noqa: E402
import measure as measuring  # noqa: E402
from measure import RUNS, machine, measure, table  # noqa: E402

MAIN_LINES = 1_000_000
BIG_LINES = 10_000_000
BIG_RUNS = min(RUNS, 3)  # awk and tac take half a minute a run on the big list
GOAL = 0.10
SIZES = (250_000, 1_000_000, 4_000_000)
SMALL_LINES = 1_000  # its peak stands for the fixed buffers


def list_name(lines):
    return f"list{lines}.txt"


def kept_lines(workdir):
    """Lines of keldrano.lst that are not blank."""
    with open(os.path.join(workdir, "keldrano.lst"), "rb") as lst:
        return sum(1 for line in lst if line != b"\r\n")


def speed(workdir, exe):
    rows, notes, all_same = [], [], True
    build_dir = os.path.dirname(os.path.dirname(exe))
    for lines, runs in ((MAIN_LINES, RUNS), (BIG_LINES, BIG_RUNS)):
        name = list_name(lines)
        ours = measure(f"keldrano {lines:,} lines /nodoubleC /reverse",
                       f"'{exe}' {name} /nodoubleC /reverse", workdir, runs=runs)
        unflushed = None
        if command := measuring.without_lock_and_flush(build_dir,
                                                       f"'{exe}' {name} /nodoubleC /reverse"):
            unflushed = measure(f"the same without lock and flush, {lines:,} lines", command,
                                workdir, runs=runs)
        reference = measure(f"awk '!seen[toupper($0)]++' \\| tac, {lines:,} lines",
                            f"LC_ALL=C awk '!seen[toupper($0)]++' {name} | tac > reference.lst",
                            workdir, runs=runs)
        same = filecmp.cmp(os.path.join(workdir, "keldrano.lst"),
                           os.path.join(workdir, "reference.lst"), shallow=False)
        all_same = all_same and same
        for result in (ours, unflushed):
            if result:
                met = "met" if result.ratio_to(reference) <= GOAL else "missed"
                rows.append((result, reference, f"at most {GOAL:.2f}x ({met})"))
        rows.append((reference, None, ""))
        notes.append(f"The {lines:,}-line result of keldrano and that of awk and tac are "
                     f"**{'identical' if same else 'DIFFERENT'}** byte for byte (CR LF lines, "
                     "no blank lines in the input).")
    text = table("Time, side by side", rows) + "\n" + "\n".join(notes) + "\n"
    text += ("\nkeldrano hands the result of each of its three passes to the disk (fsync) before "
             "it takes its name, which awk and tac do not: the run without lock and flush (the "
             "fault shim of a build with tests) is the one to compare with them; "
             "durability_bench.py gives what the flushes cost.\n")
    return text, all_same


def memory(workdir, exe, option, goal, per_kept_line):
    """Peak resident memory of one option at every size; with `per_kept_line`, also what each
    kept line adds above the peak of a small list."""
    base = measure(f"keldrano {SMALL_LINES:,} lines {option}",
                   f"'{exe}' {list_name(SMALL_LINES)} {option}", workdir, runs=1)
    base_kept = kept_lines(workdir)
    header = ["list lines", "median s", "peak MiB"]
    if base.baseline:
        header += ["before: median s", "before: peak MiB"]
    if per_kept_line:
        header += ["kept lines", f"bytes a kept line above {SMALL_LINES:,} lines"]
        if base.baseline:
            header += ["before: bytes a kept line"]
    lines = [f"### Peak memory of {option}", "",
             f"A {SMALL_LINES:,}-line list peaks at {base.peak_kib / 1024:.1f} MiB. Goal: {goal}.",
             "", "| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for n in SIZES:
        result = measure(f"keldrano {n:,} lines {option}", f"'{exe}' {list_name(n)} {option}",
                         workdir, runs=1)
        row = [f"{n:,}", f"{result.seconds:.3f}", f"{result.peak_kib / 1024:.1f}"]
        if result.baseline:
            row += [f"{result.baseline.seconds:.3f}", f"{result.baseline.peak_kib / 1024:.1f}"]
        if per_kept_line:
            kept = kept_lines(workdir)
            extra = (result.peak_kib - base.peak_kib) * 1024 / (kept - base_kept)
            row += [f"{kept:,}", f"{extra:.1f}"]
            if result.baseline:
                old = (result.baseline.peak_kib - base.baseline.peak_kib) * 1024 / (kept - base_kept)
                row += [f"{old:.1f}"]
        lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines) + "\n"


def run(workdir, build_dir):
    exe = os.path.abspath(os.path.join(build_dir, "keldrano", "keldrano"))
    for n in sorted(set(SIZES + (MAIN_LINES, BIG_LINES, SMALL_LINES))):
        path_list(os.path.join(workdir, list_name(n)), n)
    timing, same = speed(workdir, exe)
    parts = [
        "## keldrano", "",
        f"Machine: {machine()}. Lists from `generate.path_list` (about 34 bytes a line, a fifth "
        f"of the lines repeating an earlier one, half of those in small letters); {RUNS} runs "
        f"per timing ({BIG_RUNS} on {BIG_LINES:,} lines), the median.", "",
        timing,
        memory(workdir, exe, "/nodoubleC", "about 17 bytes a kept line", True),
        memory(workdir, exe, "/reverse", "the same peak at every length", False),
    ]
    if not same:
        parts.append("**The result differs from the reference.**\n")
    return "\n".join(parts)


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: keldrano_bench.py BUILD_DIR [BASELINE_DIR]")
    if len(sys.argv) == 3:
        measuring.compare_with(sys.argv[1], sys.argv[2])
    with tempfile.TemporaryDirectory() as workdir:
        print(run(workdir, sys.argv[1]))
        if measuring.compared:
            print(measuring.summary())
