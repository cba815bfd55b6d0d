/*
 * Builds a random directory tree and turns it into two matching texts: a listing whose headers
 * carry long names, and a list of short-name paths drawn from the same tree. The tree comes first,
 * then the listing, whose making also records the directory paths, and last the list and the
 * options. One draw decides whether the case is hostile; only then are blocks moved, odd names
 * used or bytes damaged, while misses and odd path forms occur in the list either way. The
 * randomness comes from the caller's engine, so the order of the draws is part of what a seed
 * yields.
 */
#include "oracle/listing_generator.hpp"

#include <algorithm>
#include <cctype>

namespace oracle {

namespace {

struct Node {
    std::string short_name; // NAME or NAME.EXT
    std::string long_name;
    std::vector<Node> children;
    bool directory = false;
    bool bare = false; // listed by its short name alone, its line ending before the long name
};

// Makes one case per object: directories_ and family_ fill up during make() and are not cleared.
class Generator {
public:
    explicit Generator(std::mt19937_64& random) : random_(random) {}

    GeneratedCase make(bool pro)
    {
        hostile_ = chance(0.6);
        Node root;
        root.directory = true;
        fill(root, 0);
        std::vector<std::string> blocks;
        listing_blocks(root, "", blocks);
        // The root block is at index 0. The shuffle leaves it first; the step after this one may
        // drop it.
        if (hostile_ && chance(0.3))
            std::shuffle(blocks.begin() + 1, blocks.end(), random_);
        if (hostile_ && chance(0.1))
            blocks.erase(blocks.begin());
        std::string listing = " Volume in drive C is TEST\n\n";
        for (const std::string& b : blocks)
            listing += b;
        if (hostile_ && chance(0.2))
            listing += junk_line();
        // An entry line whose long name ends like a header: the header search can stop on it
        // as the very last line, and the entry search then compares its own short name.
        if (hostile_ && chance(0.3) && !directories_.empty()) {
            Node n;
            n.short_name = short_name(chance(0.5));
            n.long_name = "C:\\" + one_of(directories_);
            listing += entry_line(n);
        }
        GeneratedCase c;
        c.listing = damage(listing);
        std::vector<std::string> paths;
        collect(root, "C:", paths);
        int lines = pick(0, 12);
        // family_line draws from paths at once, so it needs at least one; a tree without entries
        // falls back to list_line, which copes with none.
        bool family = !paths.empty() && chance(0.3);
        for (int k = 0; k < lines; ++k)
            c.list += (family ? family_line(paths) : list_line(paths)) + "\n";
        c.list = damage(c.list);
        if (pro)
            c.options.push_back("/pro");
        int form = pick(0, 5);
        if (form == 1)
            c.options.push_back("/beside");
        if (form == 2)
            c.options.push_back("/namebeside");
        if (chance(0.5))
            c.options.push_back("/V");
        if (chance(0.2))
            c.options.push_back("/noANSItoASCII");
        return c;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    template <class T>
    const T& one_of(const std::vector<T>& v)
    {
        // The vector must not be empty: the upper bound would be -1, below the lower one.
        return v[static_cast<std::size_t>(pick(0, static_cast<int>(v.size()) - 1))];
    }

    // A small pool of names, so that short names repeat across directories.
    std::string short_name(bool directory)
    {
        static const std::vector<std::string> stems = {"A", "B", "AB",       "PROGRA~1", "DOC~2",
                                                       "X", "a", "LONGNAME", "NAME1234"};
        static const std::vector<std::string> exts = {"TXT", "EXE", "TX", "A", "txt"};
        std::string name = one_of(stems);
        if (!directory || chance(0.2))
            name += "." + one_of(exts);
        return name;
    }

    std::string long_name()
    {
        static const std::vector<std::string> plain = {
            "Program Files", "Read me.txt",         "a", "Dir One",
            "My Documents",  "Caf\xE9 \x80uro.txt", "X", "long name with spaces"};
        static const std::vector<std::string> odd = {
            "odd:colon", "back\\slash", "x:\\y", "trail:", "", "\xFF\x81", "C:"};
        if (hostile_ && chance(0.15))
            return one_of(odd);
        // entry_line puts 44 characters before the long name, so these lines come to between 7994
        // and 8144 characters before the line feed, unless they are cut there.
        if (hostile_ && chance(0.02))
            return std::string(static_cast<std::size_t>(pick(7950, 8100)), 'L');
        return one_of(plain);
    }

    // Directories are made at depths 0 to 3 only, so the recursion ends at depth 4, where all
    // entries are files. Short names are not checked against siblings, so one directory can hold
    // the same name twice.
    void fill(Node& dir, int depth)
    {
        int entries = pick(0, depth == 0 ? 6 : 4);
        for (int k = 0; k < entries; ++k) {
            Node n;
            n.directory = depth < 4 && chance(0.4);
            n.short_name = short_name(n.directory);
            n.long_name = long_name();
            // A directory without a long name is not found, but its header is there, under
            // its short name in the case the listing gives.
            if (n.directory && hostile_ && chance(0.15)) {
                n.bare = true;
                n.long_name = n.short_name;
            }
            if (n.directory)
                fill(n, depth + 1);
            dir.children.push_back(std::move(n));
        }
    }

    // Lays out fixed columns: name 8, a blank, extension 3, size or directory mark right-aligned
    // in 14, date and time, then the long name at offset 44. AB.TXT with 120 bytes begins with AB,
    // seven blanks, TXT, eleven blanks and 120.
    std::string entry_line(const Node& n)
    {
        std::string name = n.short_name, ext;
        if (std::size_t dot = name.find('.'); dot != std::string::npos) {
            ext = name.substr(dot + 1);
            name.erase(dot);
        }
        name.resize(std::max<std::size_t>(name.size(), 8), ' ');
        ext.resize(std::max<std::size_t>(ext.size(), 3), ' ');
        std::string size = n.directory ? "<DIR>" : std::to_string(pick(0, 99999));
        std::string line = name.substr(0, 8) + " " + ext.substr(0, 3) +
                           std::string(14 - size.size(), ' ') + size + "  01.05.03  12:01 " +
                           n.long_name;
        // A cut at 12 to 44 keeps the short name's columns and drops the whole long name. Another
        // hostile line may be cut inside the short name too; where it is shorter than the length
        // drawn, resize pads it with NUL characters.
        if (n.bare)
            line.resize(static_cast<std::size_t>(pick(12, 44)));
        else if (hostile_ && chance(0.08))
            line.resize(static_cast<std::size_t>(pick(0, 46)));
        return line + "\n";
    }

    void listing_blocks(const Node& dir, const std::string& path, std::vector<std::string>& blocks)
    {
        std::string header = " Directory of ";
        // Both odd headers keep the path but change what stands before it: another drive letter,
        // or no drive at all.
        if (hostile_ && chance(0.1))
            header = chance(0.5) ? " Verzeichnis von D:" : "HEADER  NOT    blank-led ";
        else
            header += "C:";
        std::string block = header + "\\" + path + "\n\n";
        if (!path.empty() && chance(0.5))
            block += ".                    <DIR>  01.05.03  12:01 .\n..                   <DIR>  "
                     "01.05.03  12:01 ..\n";
        for (const Node& n : dir.children)
            block += entry_line(n);
        block +=
            "         " + std::to_string(dir.children.size()) + " file(s)          0 bytes\n\n";
        // Pushed before the recursion, so a parent's block precedes those of its subdirectories
        // and the root's is at index 0, which make() relies on.
        blocks.push_back(block);
        for (const Node& n : dir.children)
            if (n.directory) {
                std::string sub = path.empty() ? n.long_name : path + "\\" + n.long_name;
                directories_.push_back(sub);
                listing_blocks(n, sub, blocks);
            }
    }

    // Joins short names where listing_blocks joins long ones, so a path here names the same entry
    // as a header and line there. Directories are collected as well as files.
    void collect(const Node& dir, const std::string& path, std::vector<std::string>& paths)
    {
        for (const Node& n : dir.children) {
            std::string p = path + "\\" + n.short_name;
            paths.push_back(p);
            if (n.directory)
                collect(n, p, paths);
        }
    }

    std::string junk_line()
    {
        static const std::vector<std::string> junk = {"X:\\\n",
                                                      "A:B:\\C\n",
                                                      ":\n",
                                                      ":\\\n",
                                                      "\\\\\n",
                                                      "::\\::\n",
                                                      "AB      TXT" + std::string(40, ':') + "\n"};
        return one_of(junk);
    }

    std::string list_line(const std::vector<std::string>& paths)
    {
        // Both sources begin with a drive, a colon and a backslash, so the erasures below can
        // count on three leading characters.
        std::string line =
            paths.empty() || chance(0.15) ? "C:\\NOSUCH~1\\" + short_name(false) : one_of(paths);
        switch (pick(0, 14)) {
        case 0:
            line = "";
            break;
        case 1:
            std::transform(line.begin(), line.end(), line.begin(), [](char c) {
                return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            });
            break;
        case 2:
            line = "\"" + line + "\"";
            break;
        case 3:
            // C:\A.TXT becomes C:A.TXT here, \A.TXT in the next case and A.TXT in the one after.
            line.erase(2, 1);
            break; // drive-relative
        case 4:
            line.erase(0, 2);
            break; // led by a backslash
        case 5:
            line.erase(0, 3);
            break; // relative
        case 6:
            line += "\\";
            break;
        case 7:
            line = "FILE.TXT";
            break;
        case 8:
            // 32 more components take any path past the 30 that split_path counts.
            for (int k = 0; k < 32; ++k)
                line += "\\A";
            break;
        case 9:
            line += "\\" + std::string(300, 'N');
            break;
        case 10:
            line += "\\\\" + short_name(false);
            break;
        case 11:
            line = std::string(static_cast<std::size_t>(pick(7990, 8010)), 'P') + line;
            break;
        default:
            break;
        }
        return line;
    }

    // Lines that begin with the same components, as they are looked up once and taken from
    // there: a path again, a sibling, an earlier component in other case, a directory that is
    // not there (its searches run to the listing's end), a line that ends where another goes on.
    std::string family_line(const std::vector<std::string>& paths)
    {
        if (family_.empty())
            family_ = one_of(paths);
        std::vector<std::string> parts;
        // Splits at the backslashes. parts[0] is the drive, and at least one component follows, as
        // the paths come from collect() and no case below goes under two parts.
        for (std::size_t from = 0;;) {
            std::size_t to = family_.find('\\', from);
            parts.push_back(family_.substr(from, to - from));
            if (to == std::string::npos)
                break;
            from = to + 1;
        }
        // Picks a middle component where there is one: index 1 or 2 of the four parts of
        // C:\A\B\X.TXT, but index 1, the last, for C:\A. The drive at index 0 is left out.
        std::size_t inner =
            parts.size() > 2 ? static_cast<std::size_t>(pick(1, static_cast<int>(parts.size()) - 2))
                             : parts.size() - 1;
        switch (pick(0, 6)) {
        case 0:
            parts.back() = short_name(false);
            break;
        case 1:
            std::transform(
                parts[inner].begin(), parts[inner].end(), parts[inner].begin(), [](char c) {
                    // The cast keeps bytes above 0x7F from turning negative, which islower and
                    // toupper do not accept.
                    auto u = static_cast<unsigned char>(c);
                    return static_cast<char>(std::islower(u) ? std::toupper(u) : std::tolower(u));
                });
            break;
        case 2:
            parts[inner] = "NOSUCH~1";
            break;
        case 3:
            // Keeps the drive and one component, so a two-part path goes out unchanged.
            parts.resize(std::max<std::size_t>(2, parts.size() - 1));
            break;
        case 4:
            parts.push_back(short_name(chance(0.5)));
            break;
        case 5:
            family_ = one_of(paths);
            return family_;
        default:
            break;
        }
        std::string line = parts[0];
        for (std::size_t k = 1; k < parts.size(); ++k)
            line += "\\" + parts[k];
        // The changes add up, so that a missing directory is met again in other case.
        if (chance(0.5))
            family_ = line;
        return line;
    }

    // CRs, a Ctrl-Z, or no final line feed, now and then.
    std::string damage(std::string text)
    {
        if (!hostile_)
            return text;
        std::string out;
        bool crlf = chance(0.5);
        for (char c : text) {
            if (c == '\n' && crlf)
                out += '\r';
            // A stray CR can come before any character, and before a line feed it doubles the CR
            // just written.
            if (chance(0.003))
                out += '\r';
            out += c;
        }
        if (chance(0.05) && !out.empty())
            out.insert(static_cast<std::size_t>(pick(0, static_cast<int>(out.size()) - 1)), 1,
                       '\x1A');
        if (chance(0.3)) {
            while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
                out.pop_back();
        }
        // Comes after the stripping, so the added CR or Ctrl-Z tail really is the end of the text.
        if (chance(0.05))
            out += chance(0.5) ? "\r"
                               : "\r\r\x1A"
                                 "junk";
        return out;
    }

    std::mt19937_64& random_;
    bool hostile_ = false;
    std::vector<std::string> directories_;
    // The path that the next family line varies; empty until the first one is made.
    std::string family_;
};

} // namespace

GeneratedCase generate_case(std::mt19937_64& random, bool pro)
{
    return Generator(random).make(pro);
}

} // namespace oracle
