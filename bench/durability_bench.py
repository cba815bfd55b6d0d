"""What the lock of a result and the flush of the result list to the disk cost: each tool on a
million-line run, timed with them and, in the same run, without them (the fault shim makes
every lock and flush succeed at once; both runs load it)."""

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import generate  # noqa: E402
from generate_listing import listing_and_lists  # noqa: E402
from measure import fault_shim, machine, measure, without_lock_and_flush  # noqa: E402

LINES = 1_000_000
ENTRIES = 125_000


def run(workdir, build_dir):
    """Generates the inputs in `workdir`, times the runs there and returns the section."""
    workdir = Path(workdir)
    workdir.mkdir(parents=True, exist_ok=True)
    build = Path(build_dir).resolve()
    shim = fault_shim(build)
    if not shim:
        return ("## Lock and flush\n\nNot measured: the fault shim (a build with tests) "
                "is needed.\n")
    generate.path_list(workdir / "list.txt", LINES, seed=1)
    listing_and_lists(str(workdir / "dir.txt"), [(str(workdir / "short.txt"), LINES)],
                      entries=ENTRIES)
    runs = [
        ("morival", f"'{build / 'morival' / 'morival'}' short.txt dir.txt"),
        ("keldrano", f"'{build / 'keldrano' / 'keldrano'}' list.txt /nodoubleC /reverse"),
        ("vestruma", f"'{build / 'vestruma' / 'vestruma'}' TEXT list.txt"),
    ]
    lines = ["| run | with lock and flush, median s | without, median s | cost |",
             "|---|---|---|---|"]
    for name, command in runs:
        with_them = measure(f"{name} with lock and flush", f"LD_PRELOAD='{shim}' {command}",
                            workdir)
        without = measure(f"{name} without lock and flush",
                          without_lock_and_flush(build, command), workdir)
        cost = with_them.seconds - without.seconds
        lines.append(f"| {name}: `{command.split(' ', 1)[1]}` | {with_them.seconds:.3f} | "
                     f"{without.seconds:.3f} | {cost * 1000:+.0f} ms "
                     f"({cost / without.seconds:+.1%}) |")
    size = os.path.getsize(workdir / "keldrano.lst") / 2**20
    return ("## Lock and flush\n\n"
            f"Machine: {machine()}. {LINES:,}-line lists from `generate.path_list` "
            f"(keldrano, vestruma) and `listing_and_lists` against {ENTRIES:,} entries "
            f"(morival); the result lists are tens of MiB (keldrano.lst {size:.0f} MiB). "
            "Each tool takes its lock once a run and hands each result list to the disk once a "
            "pass (keldrano: three passes here), then the directory entry.\n\n"
            + "\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: python3 bench/durability_bench.py BUILD_DIR")
    import tempfile
    with tempfile.TemporaryDirectory() as scratch:
        print(run(scratch, sys.argv[1]))
