"""keldrano's whole-list passes on large lists: /nodoubleC and /reverse against awk and tac,
the peak memory of each pass at several list lengths, and the result checked against a simple
reference on the same data. What the flush to disk costs is measured in durability_bench.py."""

import filecmp
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate import path_list, spread_path_list  # noqa: E402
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


LINEAR_SIZES = (1_000_000, 4_000_000, 10_000_000)
LINEAR_RUNS = int(os.environ.get("BENCH_LINEAR_RUNS", "11"))
# awk and tac take 15 and 40 s a run on the longer lists
AWK_RUNS = {1_000_000: LINEAR_RUNS, 4_000_000: min(LINEAR_RUNS, 5), 10_000_000: min(LINEAR_RUNS, 3)}
# The cores of the two kinds of rows, as `taskset -c` takes them; empty: every core the run has.
ALL_CORES = os.environ.get("BENCH_ALL_CORES", "")
TWO_CORES = os.environ.get("BENCH_TWO_CORES", "0,1")
INPUTS = (("spread repeats", "spread", spread_path_list),
          ("bench's list", "list", path_list))


def pinned(cores, command):
    return f"taskset -c {cores} {command}" if cores else command


def spread_of(result):
    return f"{min(result.times):.3f}-{max(result.times):.3f}"


def linear(workdir, exe):
    """/nodoubleC /reverse at every length of both kinds of list, on all cores and on two,
    against awk and tac: the time, its spread, the peak, and how the time grows."""
    for _, stem, make in INPUTS:
        for n in LINEAR_SIZES:
            path = os.path.join(workdir, f"{stem}{n}.txt")
            if not os.path.exists(path):
                make(path, n)
    cores_rows = (("all cores" + (f" (taskset -c {ALL_CORES})" if ALL_CORES else ""), ALL_CORES),
                  (f"2 cores (taskset -c {TWO_CORES})", TWO_CORES))
    header = ["list", "lines", "cores", "before s", "before spread", "after s", "after spread",
              "after/before", "awk+tac s", "after/awk+tac (goal 0.10)", "before MiB",
              "after MiB", "awk+tac MiB", "after/awk+tac peak (goal 0.25)", "same as awk+tac"]
    lines = ["### /nodoubleC /reverse from 1,000,000 to 10,000,000 lines", "",
             f"{LINEAR_RUNS} runs of keldrano a row, each build in turn; awk and tac "
             f"{AWK_RUNS[4_000_000]} runs at 4,000,000 lines and {AWK_RUNS[10_000_000]} at "
             "10,000,000. Spread: the fastest and the slowest run.", "",
             "| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    growth = []
    for name, stem, _ in INPUTS:
        for cores_name, cores in cores_rows:
            seconds = {}
            for n in LINEAR_SIZES:
                file = f"{stem}{n}.txt"
                ours = measure(f"keldrano {n:,} lines of {name} /nodoubleC /reverse, {cores_name}",
                               pinned(cores, f"'{exe}' {file} /nodoubleC /reverse"), workdir,
                               runs=LINEAR_RUNS)
                reference = measure(f"awk \\| tac, {n:,} lines of {name}, {cores_name}",
                                    pinned(cores, f"sh -c \"LC_ALL=C awk '!seen[toupper(\\$0)]++' "
                                           f"{file} | tac > reference.lst\""),
                                    workdir, runs=AWK_RUNS[n])
                same = filecmp.cmp(os.path.join(workdir, "keldrano.lst"),
                                   os.path.join(workdir, "reference.lst"), shallow=False)
                before = ours.baseline
                row = [name, f"{n:,}", cores_name,
                       f"{before.seconds:.3f}" if before else "", spread_of(before) if before else "",
                       f"{ours.seconds:.3f}", spread_of(ours),
                       f"{ours.ratio_to(before):.2f}x" if before else "",
                       f"{reference.seconds:.3f}", f"{ours.ratio_to(reference):.3f}x",
                       f"{before.peak_kib / 1024:.1f}" if before else "",
                       f"{ours.peak_kib / 1024:.1f}", f"{reference.peak_kib / 1024:.1f}",
                       f"{ours.peak_kib / reference.peak_kib:.3f}x", "yes" if same else "**NO**"]
                lines.append("| " + " | ".join(row) + " |")
                seconds[n] = (ours.seconds, before.seconds if before else None)
            for n, goal in ((4_000_000, 4.4), (10_000_000, 11.0)):
                after = seconds[n][0] / seconds[1_000_000][0]
                text = f"- {name}, {cores_name}: {n // 1_000_000}x the lines take {after:.2f}x the time (goal {goal}x)"
                if seconds[n][1]:
                    text += f"; before {seconds[n][1] / seconds[1_000_000][1]:.2f}x"
                growth.append(text)
    return "\n".join(lines + [""] + growth) + "\n"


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
        linear(workdir, exe),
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
