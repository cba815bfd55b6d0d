"""morival before and after one change, side by side: the deep listing of 1M entries with 100k
list lines on all cores and on two, beside `wc -l` and `cat` of the same two files; bench's
listing at 10M and 30M entries; a small run. Every command of a row group runs in turn, run
after run, so that a machine shared with other work loads all of them alike; medians, the
spread (fastest to slowest run) and the largest peak resident set are printed as Markdown.

usage: python3 bench/morival_scale_bench.py AFTER BEFORE WORKDIR [RUNS [RELEASE]]
  AFTER, BEFORE  a build directory or a morival executable; AFTER a build with the tests, whose
                 fault shim gives the small run's rows without lock and flush
  WORKDIR        where the inputs are made once and kept (the 30M listing is about 2.5 GB)
  RUNS           interleaved runs of every row (default 11)
  RELEASE        a third morival for the small run: the release the small runs are held to
environment:
  BENCH_ALL_CORES  the cores of the "all cores" rows (default 10-14), e.g. 0-14
  BENCH_ROWS       the row groups to run, between commas: deep, 10M, 30M, small (default all)
"""

import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_listing import listing_and_lists  # noqa: E402
from measure import fault_shim, machine, run_once  # noqa: E402

ALL_CORES = f"taskset -c {os.environ.get('BENCH_ALL_CORES', '10-14')}"
ROWS = os.environ.get("BENCH_ROWS", "deep,10M,30M,small").split(",")
TWO_CORES = "taskset -c 13,14"
INPUTS = {
    # name: (entries, list lines, deep)
    "deep1M": (1_000_000, 100_000, True),
    "dir10M": (10_000_000, 1_000_000, False),
    "dir30M": (30_000_000, 3_000_000, False),
    "dir2000": (2_000, 1_000, False),
}
ROW_OF = {"deep1M": "deep", "dir10M": "10M", "dir30M": "30M", "dir2000": "small"}


def executable(path):
    return path if os.path.isfile(path) else os.path.join(path, "morival", "morival")


def prepare(workdir):
    for name, (entries, lines, deep) in INPUTS.items():
        if ROW_OF[name] not in ROWS:
            continue
        listing = os.path.join(workdir, f"{name}.txt")
        if not os.path.exists(listing):
            listing_and_lists(listing, [(os.path.join(workdir, f"list-{name}.txt"), lines)],
                              entries=entries, deep=deep)


def rows(workdir, commands, runs):
    """Every (label, command) run once per round, in turn, `runs` rounds."""
    times = {label: [] for label, _ in commands}
    peaks = {label: 0 for label, _ in commands}
    for _ in range(runs):
        for label, command in commands:
            os.sync()
            seconds, peak = run_once(command, workdir)
            times[label].append(seconds)
            peaks[label] = max(peaks[label], peak)
    return times, peaks


def group(title, workdir, commands, runs, against):
    times, peaks = rows(workdir, commands, runs)
    floor = statistics.median(times[against]) if against else None
    lines = [f"### {title}", "", "| command | median s | spread s | peak MiB |"
             + (f" median / {against} |" if against else ""),
             "|---|---|---|---|" + ("---|" if against else "")]
    for label, _ in commands:
        t = sorted(times[label])
        median = statistics.median(t)
        cells = [label, f"{median:.3f}", f"{t[0]:.3f}-{t[-1]:.3f}", f"{peaks[label] / 1024:.1f}"]
        if against:
            cells.append(f"{median / floor:.2f}x")
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n", times, peaks


def main():
    if len(sys.argv) not in (4, 5, 6):
        sys.exit(__doc__)
    after, before, workdir = executable(sys.argv[1]), executable(sys.argv[2]), sys.argv[3]
    runs = int(sys.argv[4]) if len(sys.argv) >= 5 else 11
    release = executable(sys.argv[5]) if len(sys.argv) == 6 else None
    shim = fault_shim(sys.argv[1]) if not os.path.isfile(sys.argv[1]) else None
    prepare(workdir)
    out = [f"Machine: {machine()}, shared with other work while measured; {runs} interleaved "
           f"runs a row; all cores = `{ALL_CORES}`, 2 cores = `{TWO_CORES}`.", ""]

    def tools(name, cores, mode=""):
        files = f"list-{name}.txt {name}.txt"
        return [(f"before{mode}", f"{cores} '{before}' {files} {mode}".strip()),
                (f"after{mode}", f"{cores} '{after}' {files} {mode}".strip())]

    def floors(name, cores):
        files = f"list-{name}.txt {name}.txt"
        return [("wc -l", f"{cores} wc -l {files}"), ("cat", f"{cores} cat {files} > /dev/null")]

    for cores, label in ((ALL_CORES, "all cores"), (TWO_CORES, "2 cores")) * ("deep" in ROWS):
        commands = tools("deep1M", cores) + tools("deep1M", cores, "/pro") + floors("deep1M", cores)
        text, _, _ = group(f"Deep listing, 1M entries, 100k lines, {label}", workdir, commands,
                           runs, "wc -l")
        out.append(text)
    size = {}
    medians = {}
    for name in [name for name in ("dir10M", "dir30M") if name[3:] in ROWS]:
        size[name] = os.path.getsize(os.path.join(workdir, f"{name}.txt"))
        text, times, peaks = group(f"{INPUTS[name][0] // 1_000_000}M entries, "
                                   f"{INPUTS[name][1] // 1_000_000}M lines, all cores", workdir,
                                   tools(name, ALL_CORES) + floors(name, ALL_CORES), runs, "wc -l")
        medians[name] = {label: statistics.median(t) for label, t in times.items()}
        bound = 1.2 * size[name] / 2**20 + 64
        text += (f"\nPeak memory bound (1.2x the listing of {size[name] / 2**20:.0f} MiB + 64 MiB): "
                 f"{bound:.0f} MiB; before {peaks['before'] / 1024:.0f}, "
                 f"after {peaks['after'] / 1024:.0f}.\n")
        out.append(text)
    if len(medians) == 2:
        growth = {side: medians["dir30M"][side] / medians["dir10M"][side]
                  for side in ("before", "after")}
        out.append(f"10M -> 30M entries: before {growth['before']:.2f}x the time, after "
                   f"{growth['after']:.2f}x.\n")
    if "small" not in ROWS:
        print("\n".join(out))
        return
    small = tools("dir2000", ALL_CORES)
    if release:
        small.append(("release", f"{ALL_CORES} '{release}' list-dir2000.txt dir2000.txt"))
    if shim:
        small += [(f"{label}, no lock and flush", f"LD_PRELOAD='{shim}' FAULT_NO_LOCK_NO_FLUSH=1 "
                   + command) for label, command in small]
    text, _, _ = group("Small run: 2,000 entries, 1,000 lines, all cores", workdir, small, runs,
                       None)
    out.append(text)
    print("\n".join(out))


if __name__ == "__main__":
    main()
