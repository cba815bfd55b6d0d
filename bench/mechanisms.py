"""What each speed mechanism of the library brings on its own: the same code built once with
every mechanism in and once per mechanism with that one left out (CMake's LISTTOOLS_WITHOUT),
the builds run in turn, round after round, on the jobs where the mechanism works, on five cores
and on two. Prints a Markdown table: per mechanism and job, the time and peak memory with it
left out against with it in, and whether the difference is outside the noise.

    python3 bench/mechanisms.py [--rounds 11] [--sizes 1m,10m] [--morival-sizes 1m,10m,30m]
                                [--only writer_thread] [--workdir DIR] [--save FILE]
                                [--no-build] [--two-cores-up-to 30m] [--cores-only 2]

The builds go to build-mech-NAME beside the sources (build-mech-all has every mechanism in).
Inputs are generated once into the work directory and kept there for the next run. With the
fault shim of a build with tests (--shim-build, default `build`) every lock and flush to the
disk succeeds at once, so that the disk's waits do not drown what the mechanisms change."""

import argparse
import json
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402
from generate_listing import listing_and_lists  # noqa: E402
from measure import machine, run_once, without_lock_and_flush  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each mechanism and the tools whose work it is part of.
MECHANISMS = {
    "writer_thread": ("the writer's thread", ("morival", "keldrano", "vestruma")),
    "large_pages": ("large pages", ("morival", "keldrano")),
    "prefetch": ("morival's prefetching", ("morival",)),
    "tagged_headers": ("morival's tagged header table", ("morival",)),
    "unzeroed_allocator": ("the unzeroed allocator", ("morival",)),
    "index_large_pages": ("large pages for morival's index", ("morival",)),
    "six_byte_slots": ("6-byte slots of the kept lines' table", ("keldrano",)),
    "kept_lines_prefetch": ("prefetching the kept lines' slots and lines", ("keldrano",)),
    "sweep_thread": ("the repeats' checks beside the next batch's lookups", ("keldrano",)),
}

# The core sets every row runs on: the first is "all cores", BENCH_ALL_CORES a list of them as
# taskset takes it (on a machine no other work shares, 0-14).
ALL_CORES = os.environ.get("BENCH_ALL_CORES", "10-14")


def core_count(cores):
    """How many cores a taskset list such as 0-4,8 names."""
    count = 0
    for part in cores.split(","):
        first, _, last = part.partition("-")
        count += int(last or first) - int(first) + 1
    return count


CORES = ((f"{core_count(ALL_CORES)} cores", ALL_CORES), ("2 cores", "13,14"))
# A morival run on a larger listing takes half a minute on two cores: by default all cores only.
TWO_CORES_UP_TO = 10_000_000
SIZES = {"1m": 1_000_000, "4m": 4_000_000, "10m": 10_000_000, "30m": 30_000_000}


def build(name, without):
    """A Release tree of the programs alone with `without` left out; returns its folder."""
    folder = os.path.join(ROOT, f"build-mech-{name}")
    subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-DCMAKE_BUILD_TYPE=Release",
                    "-DLISTTOOLS_TESTS=OFF", f"-DLISTTOOLS_WITHOUT={without}"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["taskset", "-c", "0-9", "cmake", "--build", folder, "-j8"], check=True,
                   stdout=subprocess.DEVNULL)
    return folder


class Job:
    """One command of one tool on one input, the same for every build."""

    def __init__(self, tool, label, arguments, prepare, size, two_cores_up_to):
        self.tool = tool
        self.label = label
        self.arguments = arguments
        self.prepare = prepare  # makes the inputs in the work directory, if missing
        self.cores = CORES if size <= two_cores_up_to else CORES[:1]


def jobs(sizes, morival_sizes, two_cores_up_to=TWO_CORES_UP_TO):
    found = []
    for entries in morival_sizes:
        lines = entries // 10
        listing, lst = f"deep{entries}.txt", f"listdeep{entries}-{lines}.txt"

        def listing_files(workdir, listing=listing, lst=lst, entries=entries, lines=lines):
            if not os.path.exists(os.path.join(workdir, lst)):
                listing_and_lists(os.path.join(workdir, listing),
                                  [(os.path.join(workdir, lst), lines)], entries=entries,
                                  deep=True)
        found.append(Job("morival", f"morival deep listing, {entries:,} entries, {lines:,} lines",
                         f"{lst} {listing}", listing_files, entries, two_cores_up_to))
    for lines in sizes:
        a, b = f"a{lines}.txt", f"b{lines}.txt"

        def lists(workdir, a=a, b=b, lines=lines):
            for name, seed in ((a, 1), (b, 2)):
                if not os.path.exists(os.path.join(workdir, name)):
                    generate.path_list(os.path.join(workdir, name), lines, seed=seed)
        found.append(Job("keldrano", f"keldrano /nodoubleC /reverse, {lines:,} lines",
                         f"{a} /nodoubleC /reverse", lists, lines, two_cores_up_to))
        found.append(Job("vestruma", f"vestruma a.txt b.txt (method 4), {lines:,} lines",
                         f"{a} {b}", lists, lines, two_cores_up_to))
    return found


def spread(values):
    """The middle half of the values: (first quartile, third quartile)."""
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def apart(a, b):
    """Whether the middle halves of two samples do not overlap."""
    (a_low, a_high), (b_low, b_high) = spread(a), spread(b)
    return a_high < b_low or b_high < a_low


def run_rows(rows, folders, workdir, rounds, shim_build):
    """Times and peaks of every (job, cores) row on each of its variants, the variants of a row
    run one after the other in each round, each round starting at the next variant."""
    times = {(r, v): [] for r, row in enumerate(rows) for v in row[2]}
    peaks = {(r, v): [] for r, row in enumerate(rows) for v in row[2]}
    for k in range(rounds):
        for r, (job, cpus, row_variants) in enumerate(rows):
            order = row_variants[k % len(row_variants):] + row_variants[:k % len(row_variants)]
            for v in order:
                exe = os.path.join(folders[v], job.tool, job.tool)
                command = f"taskset -c {cpus} '{exe}' {job.arguments}"
                command = without_lock_and_flush(shim_build, command) or command
                os.sync()
                seconds, peak = run_once(command, workdir)
                times[(r, v)].append(seconds)
                peaks[(r, v)].append(peak / 1024)
        print(f"round {k + 1} of {rounds} done", file=sys.stderr, flush=True)
    return times, peaks


def cell(values, digits):
    """The median, the middle half of the values after it."""
    low, high = spread(values)
    return f"{statistics.median(values):.{digits}f} ({low:.{digits}f}-{high:.{digits}f})"


WORDS = ("gains", "loses", "noise")


def verdict(on, off):
    """Left out against in: the ratio of the medians, and whether the mechanism gains, loses
    or stays within the noise."""
    ratio = statistics.median(off) / statistics.median(on)
    if not apart(on, off):
        return ratio, "noise"
    return ratio, "gains" if ratio > 1 else "loses"


def paired(on, off):
    """The ratios of the runs of one round, left out against in, which the load of the machine
    at that moment mostly hits alike: their median and middle half, and whether that middle
    half lies above 1 (the mechanism gains), below (it loses) or around it."""
    ratios = [b / a for a, b in zip(on, off)]
    low, high = spread(ratios)
    word = "gains" if low > 1 else "loses" if high < 1 else "noise"
    return f"{statistics.median(ratios):.2f}x ({low:.2f}-{high:.2f}, {word})", word


def report(rows, mechanisms, times, peaks):
    lines = ["| mechanism | job | cores | in: s (middle half) | left out: s | left out / in, time | "
             "paired by round | in: peak MiB | left out: MiB | left out / in, memory |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    summary = {}
    for m in mechanisms:
        for r, (job, _, row_variants) in enumerate(rows):
            if m not in row_variants:
                continue
            cores = next(name for name, cpus in CORES if cpus == rows[r][1])
            on_t, off_t = times[(r, "all")], times[(r, m)]
            on_m, off_m = peaks[(r, "all")], peaks[(r, m)]
            t_ratio, t_word = verdict(on_t, off_t)
            m_ratio, m_word = verdict(on_m, off_m)
            p_text, p_word = paired(on_t, off_t)
            summary.setdefault(m, []).append((t_word, m_word, p_word))
            lines.append(f"| {MECHANISMS[m][0]} | {job.label} | {cores} | {cell(on_t, 3)} | "
                         f"{cell(off_t, 3)} | {t_ratio:.2f}x ({t_word}) | {p_text} | "
                         f"{cell(on_m, 1)} | "
                         f"{cell(off_m, 1)} | {m_ratio:.2f}x ({m_word}) |")
    lines.append("")
    for m, words in summary.items():
        counts = {part: {w: sum(1 for word in words if word[k] == w) for w in WORDS}
                  for k, part in enumerate(("time", "memory", "time paired by round"))}
        told = "; ".join(f"{part}: " + ", ".join(f"{w} on {n}" for w, n in c.items() if n)
                         for part, c in counts.items())
        lines.append(f"- {MECHANISMS[m][0]} (`{m}`), {len(words)} rows; {told}.")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--sizes", default="1m,10m", help="keldrano's and vestruma's lines")
    parser.add_argument("--morival-sizes", default="1m,10m", help="listing entries")
    parser.add_argument("--only", default=",".join(MECHANISMS), help="mechanisms to measure")
    parser.add_argument("--workdir", default=os.path.join(ROOT, "build-mech-inputs"))
    parser.add_argument("--shim-build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--save", help="a JSON file for the times and peaks of every run")
    parser.add_argument("--no-build", action="store_true",
                        help="run the build-mech-NAME trees as they are, built before")
    parser.add_argument("--two-cores-up-to", default="10m",
                        help="the largest size also run on two cores")
    parser.add_argument("--cores-only", choices=("all", "2"),
                        help="run the rows of one core set alone")
    args = parser.parse_args()
    mechanisms = [m for m in args.only.split(",") if m]
    for m in mechanisms:
        if m not in MECHANISMS:
            parser.error(f"no mechanism '{m}'; there are {', '.join(MECHANISMS)}")
    parse = lambda text: [SIZES[s] for s in text.split(",") if s]  # noqa: E731
    os.makedirs(args.workdir, exist_ok=True)

    if args.no_build:
        folders = {v: os.path.join(ROOT, f"build-mech-{v}") for v in ["all"] + mechanisms}
    else:
        folders = {"all": build("all", "")}
        for m in mechanisms:
            folders[m] = build(m, m)
    rows = []
    for job in jobs(parse(args.sizes), parse(args.morival_sizes), SIZES[args.two_cores_up_to]):
        job.prepare(args.workdir)
        variants = ["all"] + [m for m in mechanisms if job.tool in MECHANISMS[m][1]]
        if len(variants) == 1:
            continue
        cores = job.cores
        if args.cores_only:
            cores = cores[1:] if args.cores_only == "2" else cores[:1]
        rows += [(job, cpus, variants) for _, cpus in cores]
    times, peaks = run_rows(rows, folders, args.workdir, args.rounds, args.shim_build)

    if args.save:
        with open(args.save, "w", encoding="utf-8") as out:
            json.dump([{"job": job.label, "cpus": cpus, "variant": v, "seconds": times[(r, v)],
                        "peak_mib": peaks[(r, v)]}
                       for r, (job, cpus, row_variants) in enumerate(rows) for v in row_variants],
                      out, indent=1)
    flushed = ("without lock and flush (the fault shim of the build with tests)"
               if without_lock_and_flush(args.shim_build, "") else "with lock and flush")
    print(f"Machine: {machine()}; {args.rounds} rounds, every build of a row run in turn in "
          f"each round, {flushed}; median wall time and peak resident memory, the middle half "
          "of the runs in brackets; a difference counts as outside the noise when the middle "
          "halves of the two do not overlap; paired by round, the ratios of the runs made one after the "
          "other in each round.\n")
    print(report(rows, mechanisms, times, peaks))


if __name__ == "__main__":
    main()
