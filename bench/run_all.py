"""Runs every benchmark side by side in one run and writes bench/README.md.

usage: python3 bench/run_all.py BUILD_DIR [BASELINE_DIR]
  BUILD_DIR     a Release build; needs GNU time at /usr/bin/time
  BASELINE_DIR  another Release build (of an earlier commit): every run of a tool is made on
                both builds, interleaved, and the tables show both figures and their ratio
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import durability_bench  # noqa: E402
import keldrano_bench  # noqa: E402
import measure  # noqa: E402
import morival_bench  # noqa: E402
import vestruma_bench  # noqa: E402
from measure import RUNS, machine  # noqa: E402

INTRO = """# Benchmarks

Every figure below comes from one run of `python3 bench/run_all.py BUILD_DIR [BASELINE_DIR]` on
the `dev` build (`cmake --preset dev && cmake --build --preset dev -j`: Release, with the
tests, whose fault shim the rows without lock and flush need: there every lock and every wait
for the disk succeeds at once, while the write-back a tool starts as it writes still runs), each
tool measured side by side with a standard command doing the same work on the same generated
files: median wall time of {runs} runs (`BENCH_RUNS`), each started after a `sync` so that no
run's flush waits for what earlier ones left to write, peak resident memory from GNU time.
Given a baseline build, every run of a tool is made on both builds in turn, and the tables show
the figures before (baseline) and after (the build under test) with their ratio.
A tool's script `bench/TOOL_bench.py` also runs alone: `python3 bench/TOOL_bench.py BUILD_DIR [BASELINE_DIR]`.

Machine of this run: {machine}.{baseline}
"""


def described(build_dir):
    """A build named by the commit of the sources it was configured from, where that is known."""
    source = None
    cache = os.path.join(build_dir, "CMakeCache.txt")
    if os.path.exists(cache):
        with open(cache) as lines:
            for line in lines:
                if line.startswith("CMAKE_HOME_DIRECTORY:"):
                    source = line.split("=", 1)[1].strip()
    commit = ""
    if source:
        found = subprocess.run(["git", "-C", source, "rev-parse", "--short", "HEAD"],
                               capture_output=True, text=True)
        commit = found.stdout.strip() if found.returncode == 0 else ""
    name = f"`{os.path.basename(os.path.abspath(build_dir))}`"
    return f"the build in {name} of {commit}" if commit else f"the build in {name}"


# The figures of bench/mechanisms.py are taken in a run of their own and stay as they are.
KEPT = "## Speed mechanisms one at a time"


def kept_sections(path):
    """What bench/README.md holds from the section of mechanisms.py on, if anything."""
    try:
        with open(path, encoding="utf-8") as readme:
            text = readme.read()
    except OSError:
        return []
    at = text.find("\n" + KEPT)
    return [text[at + 1:]] if at >= 0 else []


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build_dir = sys.argv[1]
    baseline = ""
    if len(sys.argv) == 3:
        measure.compare_with(build_dir, sys.argv[2])
        baseline = f"\nBefore: {described(sys.argv[2])}; after: {described(build_dir)}."
    sections = [INTRO.format(runs=RUNS, machine=machine(), baseline=baseline)]
    for bench in (morival_bench, keldrano_bench, vestruma_bench, durability_bench):
        with tempfile.TemporaryDirectory() as workdir:
            sections.append(bench.run(workdir, build_dir))
            print(sections[-1], flush=True)
    if measure.compared:
        sections.append(measure.summary())
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "README.md")
    sections += kept_sections(path)
    with open(path, "w") as readme:
        readme.write("\n".join(sections))


if __name__ == "__main__":
    main()
