"""Timing and peak memory of whole commands, measured side by side in one run."""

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


class Result:
    def __init__(self, label, seconds, peak_kib):
        self.label = label
        self.seconds = seconds  # median wall time
        self.peak_kib = peak_kib  # largest peak resident set of any run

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
    """Median of `runs` runs; `prepare` (a shell command) runs untimed before each one."""
    times, peaks = [], []
    for _ in range(runs):
        if prepare:
            subprocess.run(["sh", "-c", prepare], cwd=cwd, check=True)
        seconds, peak = run_once(command, cwd)
        times.append(seconds)
        peaks.append(peak)
    return Result(label, statistics.median(times), max(peaks))


def table(title, rows, header=("benchmark", "median s", "peak MiB", "ratio", "goal")):
    """Markdown table; each row is (Result, baseline Result or None, goal text)."""
    lines = [f"### {title}", "", "| " + " | ".join(header) + " |",
             "|" + "---|" * len(header)]
    for result, baseline, goal in rows:
        ratio = f"{result.ratio_to(baseline):.2f}x {baseline.label}" if baseline else ""
        lines.append(f"| {result.label} | {result.seconds:.3f} | {result.peak_kib / 1024:.1f} "
                     f"| {ratio} | {goal} |")
    return "\n".join(lines) + "\n"
