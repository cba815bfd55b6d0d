"""A reference listing of a tree in DIR /A /S order, and a short-name list against it. The same
tree can be written as DOS 7 lists it, or as Windows' `dir /a /s /x` (en-US) in code page 850 or
in UTF-16LE."""

import random

WORDS = ["Program", "Files", "Document", "Letter", "Holiday", "Photo", "Backup", "Project",
         "Report", "Invoice", "Music", "Setup", "Driver", "Notes", "Archive", "Budget",
         "Meeting", "Summer", "Winter", "Client", "Source", "Build", "Release", "Draft"]
EXTENSIONS = ["TXT", "DOC", "XLS", "JPG", "EXE", "DLL", "INI", "HLP", "BMP", "ZIP"]
COMMON = [("README", "TXT", "ReadMe.txt"), ("SETUP", "EXE", "Setup.exe"),
          ("LICENSE", "TXT", "License.txt")]


def entry_line(short, ext, size, long_name):
    return f"{short:<8} {ext:<3}{size:>14}  14.02.03  09:15 {long_name}\r\n"


def nt_entry_line(short, ext, size, long_name):
    """The /X line: date, time, the 18 columns of <DIR> or the size with thousands separators,
    the 12 of the short name (blank where the long name is the 8.3 name itself), the long name."""
    field = f"    {'<DIR>':<14}" if size == "<DIR>" else f"{int(size):>18,}"
    short_name = short + (f".{ext}" if ext else "")
    if short_name.upper() == long_name.upper():
        short_name = ""
    return f"12/25/2026  09:14 PM{field} {short_name:<12} {long_name}\r\n"


# Each form of the listing: its encoding, its entry lines, its header and totals.
FORMS = {
    "dos7": ("latin-1", entry_line),
    "nt850": ("cp850", nt_entry_line),
    "utf16": ("utf-16-le", nt_entry_line),
}


def deep_subtree(depth, max_depth):
    """About how many entries a deep tree holds from a directory at `depth` down, at 22 entries
    and 2.6 subdirectories a directory."""
    return round(22 * (2.6 ** (max_depth - depth + 1) - 1) / 1.6)


class Tree:
    """Directories in the order DIR /A /S lists them: a directory, then its subdirectories.
    Each directory hands what is left of the entry budget down to its subdirectories. A deep
    tree goes down to depth 9, with about 12% of its entries directories."""

    def __init__(self, entries, seed, deep=False):
        self.rng = random.Random(seed)
        self.entries = entries
        self.deep = deep
        self.max_depth = 9 if deep else 6
        self.files = []  # short path of every file

    def long_name(self, ext):
        words = " ".join(self.rng.choice(WORDS) for _ in range(self.rng.randint(1, 3)))
        return f"{words} {self.rng.randint(1, 999)}" + (f".{ext.lower()}" if ext else "")

    def write(self, path, form="dos7"):
        self.serial = 0
        self.files = []
        encoding, self.entry_line = FORMS[form]
        self.nt = form != "dos7"
        with open(path, "w", newline="", encoding=encoding) as out:
            out.write(" Volume in drive C is BENCH\r\n Volume Serial Number is 1234-ABCD\r\n\r\n")
            self.directory(out, "", "C:", 0, self.entries)
            if self.nt:
                out.write(f"     Total Files Listed:\r\n{len(self.files):>16,} File(s)\r\n")
            else:
                out.write(f"     Total files listed:\r\n{len(self.files):>10} file(s)\r\n")

    def short_name(self):
        self.serial += 1
        return f"{self.serial:06X}"[-6:] + "~1"

    def directory(self, out, long_path, short_path, depth, budget):
        out.write(f" Directory of C:\\{long_path}\r\n\r\n")
        if depth:
            out.write(self.entry_line(".", "", "<DIR>", "."))
            out.write(self.entry_line("..", "", "<DIR>", ".."))
        if self.deep:
            count = min(budget, self.rng.randint(5, 40))
            dirs = 0
            if depth < self.max_depth and budget > count:
                # Enough subdirectories near the top for the budget to fill the tree to its
                # depth, about one entry in eight a directory everywhere.
                below = deep_subtree(depth + 1, self.max_depth)
                dirs = min(budget - count, max(1, round(count * 0.25), -(-(budget - count) // below)))
            files = count - min(dirs, count - 1)
            budget -= files + dirs
        else:
            files = min(budget, self.rng.randint(5, 40))
            budget -= files
            dirs = 0 if depth == 6 else min(budget, max(1, budget // 40) if depth < 2 else self.rng.randint(1, 8))
            budget -= dirs
        if dirs == 0:
            files += budget
            budget = 0
        used = set()
        subdirs = []
        for k in range(files + dirs):
            is_dir = k >= files
            ext = "" if is_dir else self.rng.choice(EXTENSIONS)
            short, long_name = self.short_name(), self.long_name(ext)
            if not is_dir and self.rng.random() < 0.05:
                common, common_ext, common_long = self.rng.choice(COMMON)
                if common not in used:
                    short, ext, long_name = common, common_ext, common_long
                    used.add(common)
            size = "<DIR>" if is_dir else str(self.rng.randint(1, 10**7))
            out.write(self.entry_line(short, ext, size, long_name))
            spath = f"{short_path}\\{short}" + (f".{ext}" if ext else "")
            if is_dir:
                subdirs.append((long_name, spath))
            else:
                self.files.append(spath)
        if self.nt:
            out.write(f"{files:>16} File(s)        123,456 bytes\r\n\r\n")
        else:
            out.write(f"{files:>10} file(s)        123.456 bytes\r\n\r\n")
        shares = [budget // len(subdirs)] * len(subdirs) if subdirs else []
        for k in range(budget - sum(shares)):
            shares[k % len(shares)] += 1
        for (long_name, spath), share in zip(subdirs, shares):
            sub = f"{long_path}\\{long_name}" if long_path else long_name
            self.directory(out, sub, spath, depth + 1, share)


def listing_and_lists(listing_path, lists, entries, seed=3, misses=0.1, deep=False, forms=None):
    """Writes a listing of `entries` entry lines and, for each (path, lines) of `lists`, a list
    of that many short paths of its files, `misses` of them naming a file that is not there (in
    a deep tree half of those a directory that is not there, so that the search runs on to the
    listing's end). `forms`, if given, maps further forms of the same tree to their paths."""
    tree = Tree(entries, seed, deep)
    for form, path in (forms or {}).items():
        Tree(entries, seed, deep).write(path, form)
    tree.write(listing_path)
    for k, (list_path, lines) in enumerate(lists):
        rng = random.Random(seed + 1 + k)
        with open(list_path, "w", newline="", encoding="latin-1") as out:
            for _ in range(lines):
                path = rng.choice(tree.files)
                if rng.random() < misses:
                    parts = path.split("\\")
                    if deep and len(parts) > 3 and rng.random() < 0.5:
                        parts[rng.randrange(1, len(parts) - 1)] = "NOSUCH~1"
                        path = "\\".join(parts)
                    else:
                        path = "\\".join(parts[:-1]) + "\\NOSUCH~1.TXT"
                out.write(path + "\r\n")
