"""vestruma's methods 1 and 4 on lists of a million and ten million lines, beside `cat` copying
the same input into a file, sed and paste doing the same joins on the same files in the same
run. What the flush to disk costs is measured in durability_bench.py."""

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import generate  # noqa: E402
import measure as measuring  # noqa: E402
from measure import RUNS, machine, measure, table  # noqa: E402

SIZES = (1_000_000, 10_000_000)
BIG_RUNS = min(RUNS, 3)
GOAL = 1.5


def goal(result, plain, flushed):
    """The goal against `cat` alone and against `cat` whose file is flushed to disk as
    vestruma's result is."""
    def one(baseline, what):
        ratio = result.ratio_to(baseline)
        return f"{ratio:.2f}x {what} ({'met' if ratio <= GOAL else 'missed'})"
    return f"<= {GOAL}x: {one(plain, 'cat')}, {one(flushed, 'cat and sync')}"


def unflushed(vestruma, what, arguments, n, plain, workdir, runs):
    """The same run without lock and flush (the fault shim of a build with tests): the work
    alone, against `cat` alone; no row where the build has no shim."""
    command = measuring.without_lock_and_flush(vestruma.parent.parent,
                                               f"'{vestruma}' {arguments}")
    if not command:
        return []
    result = measure(f"vestruma {what} without lock and flush, {n}", command, workdir, runs=runs)
    ratio = result.ratio_to(plain)
    return [(result, plain, f"<= {GOAL}x: {ratio:.2f}x cat ({'met' if ratio <= GOAL else 'missed'})")]


def one_size(workdir, vestruma, lines):
    a, b = f"a{lines}.txt", f"b{lines}.txt"
    generate.path_list(workdir / a, lines, seed=1)
    generate.path_list(workdir / b, lines, seed=2)
    runs = RUNS if lines == SIZES[0] else BIG_RUNS
    n = f"{lines:,} lines"
    cat1 = measure(f"cat a.txt > file, {n}", f"cat {a} > cat.out", workdir, runs=runs)
    synced1 = measure(f"cat a.txt > file && sync file, {n}", f"cat {a} > cat.out && sync cat.out",
                      workdir, runs=runs)
    sed = measure(f"sed 's/^/TEXT/' a.txt, {n}", f"sed 's/^/TEXT/' {a} > sed.out", workdir,
                  runs=runs)
    method1 = measure(f"vestruma TEXT a.txt (method 1), {n}", f"'{vestruma}' TEXT {a}", workdir,
                      runs=runs)
    cat2 = measure(f"cat a.txt b.txt > file, {n}", f"cat {a} {b} > cat.out", workdir, runs=runs)
    synced2 = measure(f"cat a.txt b.txt > file && sync file, {n}",
                      f"cat {a} {b} > cat.out && sync cat.out", workdir, runs=runs)
    paste = measure(f"paste -d '' a.txt b.txt, {n}", f"paste -d '' {a} {b} > paste.out",
                    workdir, runs=runs)
    method4 = measure(f"vestruma a.txt b.txt (method 4), {n}", f"'{vestruma}' {a} {b}", workdir,
                      runs=runs)
    rows = [(cat1, None, ""), (synced1, cat1, ""), (sed, cat1, ""),
            (method1, cat1, goal(method1, cat1, synced1))]
    rows += unflushed(vestruma, "method 1", f"TEXT {a}", n, cat1, workdir, runs)
    rows += [(cat2, None, ""), (synced2, cat2, ""), (paste, cat2, ""),
             (method4, cat2, goal(method4, cat2, synced2))]
    rows += unflushed(vestruma, "method 4", f"{a} {b}", n, cat2, workdir, runs)
    text = table(n, rows)
    for name in (a, b):
        (workdir / name).unlink()
    return text


def run(workdir, build_dir):
    """Generates the inputs in `workdir`, times the commands there and returns the section."""
    workdir = Path(workdir)
    workdir.mkdir(parents=True, exist_ok=True)
    vestruma = Path(build_dir).resolve() / "vestruma" / "vestruma"
    tables = [one_size(workdir, vestruma, lines) for lines in SIZES]
    inputs = (f"Inputs: two lists of DOS paths in CR LF (about 34 bytes a line, bench/generate.py "
              f"`path_list`); median of {RUNS} runs ({BIG_RUNS} on {SIZES[-1]:,} lines), each "
              "command on the same files in one run. Goal: methods 1 and 4 within "
              f"{GOAL}x `cat` of the same input into a file, with the same peak memory at every "
              "length. `cat` copies inside the kernel (copy_file_range), where vestruma reads "
              "into its own buffer and writes from another. vestruma hands its result to the "
              "disk (fsync) before the result takes its name; `cat && sync file` does the "
              "same, so the goal is given against both, and the run without lock and flush "
              "against `cat` alone (durability_bench.py measures what the flush costs "
              "vestruma).")
    return ("## vestruma\n\n"
            f"Machine: {machine()}.\n\n{inputs}\n\n"
            + "\n".join(tables))


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: python3 bench/vestruma_bench.py BUILD_DIR [BASELINE_DIR]")
    if len(sys.argv) == 3:
        measuring.compare_with(sys.argv[1], sys.argv[2])
    import tempfile
    with tempfile.TemporaryDirectory(prefix="vestruma-bench-") as work:
        print(run(work, sys.argv[1]))
        if measuring.compared:
            print(measuring.summary())
