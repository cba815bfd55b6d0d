"""morival's indexed lookup at scale: against the plain line-by-line scan where that finishes,
against `wc -l` reading the same two files on all cores and pinned to two, on bench's listing
and on a deep one, and as the inputs grow up to 10M entries; and the deep listing written as
DOS 7, as Windows NT's `dir /a /s /x` in code page 850 and in UTF-16LE, side by side
(`--kinds` runs that section alone)."""

import os
import pty
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_listing import listing_and_lists  # noqa: E402
import measure as measuring  # noqa: E402
from measure import RUNS, machine, measure, table  # noqa: E402

BIG_LISTING = 1_000_000  # entry lines
BIG_LIST = 100_000  # list lines
SCAN_LISTINGS = (2_000, 4_000, 8_000)  # small enough for the plain scan
SCAN_LIST = 1_000
# Listing and list grown together, 16x the work from the first row to the last.
GROWTH = ((625_000, 62_500), (1_250_000, 125_000), (2_500_000, 250_000), (5_000_000, 500_000),
          (10_000_000, 1_000_000))
TWO_CORES = "taskset -c 0,1"
# The listing kinds run on cores of their own, every kind in turn in each round.
KIND_RUNS = int(os.environ.get("BENCH_KIND_RUNS", "11"))
KIND_CORES = (("all cores", "10-14"), ("2 cores", "13,14"))
KINDS = (("DOS 7", "dos7"), ("NT /X, code page 850", "nt850"), ("NT /X, UTF-16LE", "utf16"))
KIND_GOALS = {"nt850": 1.3, "utf16": 1.5}


def prepare(workdir):
    """Every listing and list the benchmark reads, made once."""
    plan = {entries: [SCAN_LIST] for entries in SCAN_LISTINGS}
    for entries in (125_000, 250_000, 500_000):
        plan[entries] = [BIG_LIST]
    plan[BIG_LISTING] = [BIG_LIST // 8, BIG_LIST // 4, BIG_LIST // 2, BIG_LIST]
    for entries, lines in GROWTH:
        plan.setdefault(entries, []).append(lines)
    for entries, sizes in plan.items():
        listing = os.path.join(workdir, f"dir{entries}.txt")
        lists = [(os.path.join(workdir, f"list{entries}-{n}.txt"), n) for n in sizes]
        listing_and_lists(listing, lists, entries=entries)
    listing_and_lists(os.path.join(workdir, f"deep{BIG_LISTING}.txt"),
                      [(os.path.join(workdir, f"listdeep{BIG_LISTING}-{BIG_LIST}.txt"), BIG_LIST)],
                      entries=BIG_LISTING, deep=True)


def inputs(entries, lines, deep=False):
    if deep:
        return f"deep{entries}.txt", f"listdeep{entries}-{lines}.txt"
    return f"dir{entries}.txt", f"list{entries}-{lines}.txt"


def memory_note(result, size):
    """The peak against the bound of 1.2x the listing and 64 MiB."""
    bound = 1.2 * size / 2**20 + 64
    return (f"peak {result.peak_kib / 1024:.0f} MiB against at most {bound:.0f} MiB "
            f"(1.2x the listing of {size / 2**20:.0f} MiB + 64 MiB)")


def line_count(workdir, name):
    with open(os.path.join(workdir, name), "rb") as f:
        return sum(1 for _ in f)


def on_terminal(command, cwd, runs=RUNS):
    """Median wall time with standard error on a terminal, where the counter is redrawn."""
    times = []
    for _ in range(runs):
        master, slave = pty.openpty()
        drained = threading.Thread(target=lambda: _drain(master), daemon=True)
        drained.start()
        start = time.perf_counter()
        subprocess.run(["sh", "-c", command], cwd=cwd, stdout=subprocess.DEVNULL, stderr=slave,
                       check=True)
        times.append(time.perf_counter() - start)
        os.close(slave)
        drained.join()
        os.close(master)
    return statistics.median(times)


def _drain(fd):
    try:
        while os.read(fd, 65536):
            pass
    except OSError:
        pass


def against_scan(workdir, morival, literal):
    """Both lookups on listings the plain scan gets through; its cost per list line and listing
    line, extrapolated to the big sizes."""
    rows, costs = [], {"": [], "/pro": []}
    for entries in SCAN_LISTINGS:
        dir_name, list_name = inputs(entries, SCAN_LIST)
        listing_lines = line_count(workdir, dir_name)
        for mode in ("", "/pro"):
            label = f"{entries:,} entries, {SCAN_LIST:,} lines {mode}".strip()
            scan = measure(f"plain scan, {label}", f"'{literal}' {list_name} {dir_name} {mode}",
                           workdir, runs=1)
            fast = measure(f"indexed, {label}", f"'{morival}' {list_name} {dir_name} {mode}",
                           workdir)
            costs[mode].append(scan.seconds / (SCAN_LIST * listing_lines))
            rows.append((fast, scan, ""))
    return table("Indexed lookup against the plain scan", rows), costs


def big_run(workdir, morival, costs, deep=False):
    """100k list lines against a 1M-entry listing, on all cores and pinned to two."""
    dir_name, list_name = inputs(BIG_LISTING, BIG_LIST, deep)
    listing_lines = line_count(workdir, dir_name)
    size = os.path.getsize(os.path.join(workdir, dir_name))
    floor = measure("wc -l over both files", f"wc -l {list_name} {dir_name}", workdir, runs=11)
    pinned = shutil.which("taskset") is not None
    rows, notes = [], []
    for mode in ("", "/pro"):
        label = f"morival {BIG_LIST:,} lines, {BIG_LISTING:,} entries {mode}".strip()
        command = f"'{morival}' {list_name} {dir_name} {mode}"
        fast = measure(label, command, workdir)
        rows.append((fast, floor, "at most 5x wc -l"))
        if pinned:
            two = measure(f"{label}, 2 cores", f"{TWO_CORES} {command}", workdir)
            rows.append((two, floor, "at most 10x wc -l"))
        notes.append(f"- {mode or 'sorted mode'}: {memory_note(fast, size)}.")
        if not deep:
            scan = statistics.median(costs[mode]) * BIG_LIST * listing_lines
            notes.append(f"- {mode or 'sorted mode'}: the plain scan, extrapolated from the "
                         f"sizes above, would take about {scan / 3600:,.1f} hours: "
                         f"{scan / fast.seconds:,.0f}x the indexed lookup (goal: at least "
                         "1,000x).")
    rows.append((floor, None, ""))
    if not deep:
        terminal = on_terminal(f"'{morival}' {list_name} {dir_name}", workdir)
        plain = rows[0][0].seconds
        notes.append(f"- The progress counter on a terminal: {terminal:.3f} s against "
                     f"{plain:.3f} s with standard error in a file "
                     f"({(terminal / plain - 1) * 100:+.1f}%).")
    kind = ("a deep listing (depth up to 9, about 12% directories, a tenth of the names "
            "missing, half of those a directory)" if deep else "a listing")
    return (table(f"{BIG_LIST:,} list lines against {kind} of {BIG_LISTING:,} entries "
                  f"({listing_lines:,} lines)", rows) + "\n" + "\n".join(notes) + "\n")


def scaling(workdir, morival):
    """Time and peak memory as each input doubles, the other held at its big size, and as
    both grow together up to 10M entries."""
    lines = ["### Scaling", "", "| listing entries | list lines | median s | peak MiB | "
             "time against the row above |", "|---|---|---|---|---|"]

    def row(entries, list_lines, previous):
        dir_name, list_name = inputs(entries, list_lines)
        r = measure("", f"'{morival}' {list_name} {dir_name}", workdir)
        growth = f"{r.seconds / previous:.2f}x" if previous else ""
        lines.append(f"| {entries:,} | {list_lines:,} | {r.seconds:.3f} | "
                     f"{r.peak_kib / 1024:.1f} | {growth} |")
        return r

    previous = None
    for entries in (125_000, 250_000, 500_000, BIG_LISTING):
        previous = row(entries, BIG_LIST, previous).seconds
    previous = None
    for list_lines in (BIG_LIST // 8, BIG_LIST // 4, BIG_LIST // 2, BIG_LIST):
        previous = row(BIG_LISTING, list_lines, previous).seconds
    lines += ["\nGoal: doubling either input at most doubles the time.", "",
              "| listing entries | list lines | median s | peak MiB | time against the row above |",
              "|---|---|---|---|---|"]
    previous, first, last = None, None, None
    for entries, list_lines in GROWTH:
        last = row(entries, list_lines, previous)
        first = first or last
        previous = last.seconds
    size = os.path.getsize(os.path.join(workdir, inputs(*GROWTH[-1])[0]))
    work = GROWTH[-1][0] // GROWTH[0][0]
    lines.append(f"\nBoth inputs together: {work}x the work takes "
                 f"{last.seconds / first.seconds:.1f}x the time (goal: at most {work + 1}x); "
                 f"at {GROWTH[-1][0]:,} entries "
                 f"{memory_note(last, size)}.")
    return "\n".join(lines) + "\n"


def timed_run(command, cwd):
    """Wall time, processor time (user and system) and peak resident memory (KiB) of one run."""
    start = time.perf_counter()
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError(f"{command} ended with {process.returncode}")
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def listing_kinds(workdir, morival):
    """The deep tree of BIG_LISTING entries in each kind of listing against BIG_LIST list lines,
    the kinds interleaved run by run, pinned to all five benchmark cores and to two."""
    names = {form: f"kinds-{form}.txt" for _, form in KINDS}
    listing_and_lists(os.path.join(workdir, names["dos7"]),
                      [(os.path.join(workdir, "kinds-list.txt"), BIG_LIST)], entries=BIG_LISTING,
                      deep=True, forms={form: os.path.join(workdir, name)
                                        for form, name in names.items() if form != "dos7"})
    results = {}
    for form, name in names.items():
        timed_run([morival, "kinds-list.txt", name], workdir)
        with open(os.path.join(workdir, "morival.lst"), "rb") as lst:
            results[form] = lst.read()
    same = all(result == results["dos7"] for result in results.values())
    lines = ["### One deep tree listed three ways", "",
             f"{BIG_LIST:,} list lines against the deep tree of {BIG_LISTING:,} entries of the "
             "table above, written as DOS 7 lists it, as `dir /a /s /x` (en-US) in code page 850 "
             "and in UTF-16LE; median of "
             f"{KIND_RUNS} runs with the range of all of them, the three kinds taken in turn in "
             "every round, pinned with `taskset`. Figures taken on a machine shared with other "
             "work, whose load swings the wall times: the fastest run of each kind and the "
             "processor time (user and system) are the figures it disturbs least. The three "
             "result lists are "
             + ("identical." if same else "NOT identical."), "",
             "| cores | listing | size MiB | median s | range s | against DOS 7 | goal | "
             "fastest against DOS 7 | processor s | against DOS 7 | peak MiB |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for cores, pin in KIND_CORES:
        times = {form: [] for form in names}
        processor = {form: [] for form in names}
        peaks = {form: 0 for form in names}
        for _ in range(KIND_RUNS):
            for form, name in names.items():
                seconds, cpu, peak = timed_run(
                    ["taskset", "-c", pin, morival, "kinds-list.txt", name], workdir)
                times[form].append(seconds)
                processor[form].append(cpu)
                peaks[form] = max(peaks[form], peak)
        base = statistics.median(times["dos7"])
        fastest_base = min(times["dos7"])
        cpu_base = statistics.median(processor["dos7"])
        for label, form in KINDS:
            median = statistics.median(times[form])
            cpu = statistics.median(processor[form])
            size = os.path.getsize(os.path.join(workdir, names[form])) / 2**20
            goal = f"at most {KIND_GOALS[form]}x" if form in KIND_GOALS else ""
            lines.append(f"| {cores} (`taskset -c {pin}`) | {label} | {size:.0f} | {median:.3f} | "
                         f"{min(times[form]):.3f} to {max(times[form]):.3f} | "
                         f"{median / base:.2f}x | {goal} | {min(times[form]) / fastest_base:.2f}x | "
                         f"{cpu:.3f} | {cpu / cpu_base:.2f}x | "
                         f"{peaks[form] / 1024:.0f} |")
    return "\n".join(lines) + "\n"


def run(workdir, build_dir):
    morival = os.path.abspath(os.path.join(build_dir, "morival", "morival"))
    literal = os.path.abspath(os.path.join(build_dir, "tests", "oracle", "morival-literal"))
    prepare(workdir)
    scan_table, costs = against_scan(workdir, morival, literal)
    return "\n".join([
        "## morival", "",
        f"Machine: {machine()}. Listings in `DIR /A /S` order from `generate_listing.py` "
        "(directories of 5 to 40 files, up to 7 levels deep, CR LF), short-name lists of "
        f"files in them with a tenth missing; median of {RUNS} runs, the plain scan once; "
        f"the rows marked 2 cores run under `{TWO_CORES}`.", "",
        scan_table,
        big_run(workdir, morival, costs),
        big_run(workdir, morival, costs, deep=True),
        scaling(workdir, morival),
        listing_kinds(workdir, morival),
    ])


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[2] == "--kinds":
        with tempfile.TemporaryDirectory() as workdir:
            print(listing_kinds(workdir, os.path.abspath(
                os.path.join(sys.argv[1], "morival", "morival"))))
        sys.exit(0)
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: morival_bench.py BUILD_DIR [BASELINE_DIR | --kinds]")
    if len(sys.argv) == 3:
        measuring.compare_with(sys.argv[1], sys.argv[2])
    with tempfile.TemporaryDirectory() as workdir:
        print(run(workdir, sys.argv[1]))
        if measuring.compared:
            print(measuring.summary())
