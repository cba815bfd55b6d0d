"""Realistic inputs for the benchmarks: lists of DOS paths."""

import random

FOLDERS = ["WINDOWS", "SYSTEM", "PROGRA~1", "COMMON~1", "MYDOCU~1", "TEMP", "DRIVERS",
           "FONTS", "HELP", "INF", "MEDIA", "CURSORS", "JAVA", "CONFIG", "DATA"]
EXTENSIONS = ["TXT", "EXE", "DLL", "INI", "DOC", "BMP", "HLP", "SYS", "DAT", "LOG"]


def short_name(rng):
    stem = "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") for _ in range(6))
    return f"{stem}~{rng.randint(1, 9)}.{rng.choice(EXTENSIONS)}"


def path_list(path, lines, seed=1, repeats=0.2):
    """A list of `lines` DOS paths (about 34 bytes each) in CR LF; a share of the lines
    repeats an earlier one, in another letter case now and then."""
    rng = random.Random(seed)
    written = []
    with open(path, "w", newline="", encoding="latin-1") as out:
        for _ in range(lines):
            if written and rng.random() < repeats:
                line = rng.choice(written)
                if rng.random() < 0.5:
                    line = line.lower()
            else:
                depth = rng.randint(1, 3)
                line = "C:\\" + "\\".join(rng.choice(FOLDERS) for _ in range(depth)) + "\\" + short_name(rng)
                if len(written) < 100000:
                    written.append(line)
            out.write(line + "\r\n")


def spread_path_list(path, lines, seed=1, repeats=0.3, small=1 / 3):
    """A list of `lines` DOS paths like path_list's, whose repeats name any line before them:
    `repeats` of the lines repeat an earlier distinct line chosen from all of them, `small` of
    those in small letters."""
    rng = random.Random(seed)
    written = []
    with open(path, "w", newline="", encoding="latin-1") as out:
        for _ in range(lines):
            if written and rng.random() < repeats:
                line = written[rng.randrange(len(written))]
                if rng.random() < small:
                    line = line.lower()
            else:
                depth = rng.randint(1, 3)
                line = "C:\\" + "\\".join(rng.choice(FOLDERS) for _ in range(depth)) + "\\" + short_name(rng)
                written.append(line)
            out.write(line + "\r\n")
