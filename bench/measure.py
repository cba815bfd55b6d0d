"""Timing and peak memory of whole commands, measured side by side in one run.

With a baseline (compare_with), every command that runs one of the tools of the build under test
also runs the same tool of the baseline build, the two interleaved run by run, and the tables
show both with their ratio."""

import os
import statistics
import subprocess
import tempfile
import time

RUNS = int(os.environ.get("BENCH_RUNS", "5"))


def machine():
    """The CPUs this process may use and their model, for the record beside the figures."""
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo", encoding="ascii", errors="replace") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"nproc {len(os.sched_getaffinity(0))}, {model}"


TOOLS = ("morival", "keldrano", "vestruma")

# (path of a tool in the build under test, its path in the baseline build)
_baseline_tools = []
# Every result that has a baseline, in the order measured, for the summary of the run.
compared = []


def fault_shim(build_dir):
    """The fault shim of a build with tests, which makes every lock and flush to the disk
    succeed at once under FAULT_NO_LOCK_NO_FLUSH=1 (the write-back a tool starts as it writes
    still runs); None in a build without tests."""
    shim = os.path.join(os.path.abspath(build_dir), "tests", "libfault_shim.so")
    return shim if os.path.exists(shim) else None


def without_lock_and_flush(build_dir, command):
    """`command` run under the build's fault shim with every lock and flush skipped; None in a
    build without tests."""
    shim = fault_shim(build_dir)
    return f"LD_PRELOAD='{shim}' FAULT_NO_LOCK_NO_FLUSH=1 {command}" if shim else None


def compare_with(build_dir, baseline_dir):
    """From now on, commands that run a tool of `build_dir` run it from `baseline_dir` too."""
    _baseline_tools.clear()
    compared.clear()
    for tool in TOOLS:
        ours = os.path.abspath(os.path.join(build_dir, tool, tool))
        theirs = os.path.abspath(os.path.join(baseline_dir, tool, tool))
        if os.access(theirs, os.X_OK):
            _baseline_tools.append((ours, theirs))


def baseline_command(command):
    """The command with the baseline's tools, or None when it runs no tool of the build."""
    changed = command
    for ours, theirs in _baseline_tools:
        changed = changed.replace(ours, theirs)
    return changed if changed != command else None


class Result:
    def __init__(self, label, seconds, peak_kib, baseline=None):
        self.label = label
        self.seconds = seconds  # median wall time
        self.peak_kib = peak_kib  # largest peak resident set of any run
        self.baseline = baseline  # the same command on the baseline build, if any
        self.times = [seconds]  # the wall time of every run

    def ratio_to(self, other):
        return self.seconds / other.seconds if other.seconds > 0 else float("inf")


# A process forked from this one counts the interpreter's own pages in its peak; GNU time, where
# there is one, reports the peak of the command alone.
GNU_TIME = "/usr/bin/time"


def run_once(command, cwd):
    """Runs a shell command; returns (wall seconds, peak resident KiB of it and its children)."""
    with tempfile.NamedTemporaryFile(mode="r") as peak_file:
        argv = ["sh", "-c", command]
        if os.access(GNU_TIME, os.X_OK):
            argv = [GNU_TIME, "-f", "%M", "-o", peak_file.name] + argv
        start = time.perf_counter()
        proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            raise RuntimeError(f"benchmark command failed: {command}")
        peak = usage.ru_maxrss
        if argv[0] == GNU_TIME:
            peak = int(peak_file.read().split()[-1])
    return seconds, peak


def measure(label, command, cwd, runs=RUNS, prepare=None):
    """Median of `runs` runs; `prepare` (a shell command) runs untimed before each one. With a
    baseline the two builds take turns in every run, the build under test last, so that the
    files it leaves are its own. Each run starts with nothing waiting to be written: a flush
    to the disk would otherwise also wait for what the runs and files before it left behind."""
    other = baseline_command(command)
    commands = [command] if other is None else [other, command]
    times = {c: [] for c in commands}
    peaks = {c: [] for c in commands}
    for k in range(runs):
        order = commands if k % 2 == 1 or k == runs - 1 else commands[::-1]
        for c in order:
            if prepare:
                subprocess.run(["sh", "-c", prepare], cwd=cwd, check=True)
            os.sync()
            seconds, peak = run_once(c, cwd)
            times[c].append(seconds)
            peaks[c].append(peak)
    baseline = None
    if other is not None:
        baseline = Result(label, statistics.median(times[other]), max(peaks[other]))
        baseline.times = times[other]
    result = Result(label, statistics.median(times[command]), max(peaks[command]), baseline)
    result.command = command
    result.times = times[command]
    if baseline is not None:
        compared.append(result)
    return result


def table(title, rows, header=("benchmark", "median s", "peak MiB", "ratio", "goal")):
    """Markdown table; each row is (Result, baseline Result or None, goal text). When a result
    has a baseline build's figures, they stand beside it with the ratio of the two."""
    before = any(result.baseline for result, _, _ in rows)
    header = list(header)
    if before:
        header[1:3] = ["before s", "after s", "after/before", "before MiB", "after MiB"]
    lines = [f"### {title}", "", "| " + " | ".join(header) + " |",
             "|" + "---|" * len(header)]
    for result, baseline, goal in rows:
        ratio = f"{result.ratio_to(baseline):.2f}x {baseline.label}" if baseline else ""
        cells = [result.label] + figures(result, before) + [ratio, goal]
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"


def figures(result, before):
    """Time and peak memory of a result as table cells, the baseline's beside them."""
    seconds, mib = f"{result.seconds:.3f}", f"{result.peak_kib / 1024:.1f}"
    if not before:
        return [seconds, mib]
    old = result.baseline
    if old is None:
        return ["", seconds, "", "", mib]
    return [f"{old.seconds:.3f}", seconds, f"{result.ratio_to(old):.2f}x",
            f"{old.peak_kib / 1024:.1f}", mib]


def short_command(command):
    """A command with the tools' paths cut to their names, for a row that has no label."""
    for ours, _ in _baseline_tools:
        command = command.replace(f"'{ours}'", os.path.basename(ours))
    return command.replace("|", "\\|")


def summary():
    """Every result that was measured on both builds, in one table."""
    lines = ["## Before and after, every benchmark", "",
             "| benchmark | before s | after s | after/before | before MiB | after MiB |",
             "|---|---|---|---|---|---|"]
    for result in compared:
        cells = [result.label or short_command(result.command)] + figures(result, True)
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"
