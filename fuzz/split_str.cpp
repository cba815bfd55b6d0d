// The split loop of keldrano's /split on any finished line (its text, then one line feed):
// every piece ends in a line feed and repeats the line from its start, with a short prefix's
// colon giving a second line "P\"; one piece per colon or backslash and one for the whole line
// unless it ends in a separator; the position only moves forward; an empty line gives none.
#include "keldrano/split_str.hpp"
#include "fuzz/fuzz_support.hpp"

#include <string>
#include <vector>

namespace {

using fuzzing::require;

bool is_separator(char c)
{
    return c == ':' || c == '\\';
}

// A line of a piece is the start of the finished line, or that start and a backslash.
bool from_line_start(std::string_view piece_line, std::string_view line)
{
    return line.starts_with(piece_line) ||
           (piece_line.ends_with('\\') &&
            line.starts_with(piece_line.substr(0, piece_line.size() - 1)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::Input in(data, size);
    std::string line(in.part('\n'));
    std::string text = line;
    line += '\n';

    std::vector<std::string> pieces;
    std::string piece;
    std::size_t i = 0;
    while (i + 1 < line.size()) {
        std::size_t before = i;
        keldrano::split_str(piece, line, i);
        require(i > before && i <= line.size() + 1,
                "the position moves forward, at most past the end");
        pieces.push_back(piece);
    }

    std::vector<std::string> looped;
    keldrano::split_loop(line, piece, [&](std::string_view p) { looped.emplace_back(p); });
    require(looped == pieces, "the split loop gives the pieces of split_str in order");

    std::size_t separators = 0;
    for (char c : text)
        separators += is_separator(c);
    bool whole = !text.empty() && !is_separator(text.back());
    require(pieces.size() == separators + whole,
            "a piece per separator, and the whole line unless it ends in one");
    if (whole)
        require(pieces.back() == line, "the last piece is the whole line");

    for (const std::string& p : pieces) {
        require(p.ends_with('\n'), "a piece ends in a line feed");
        std::string_view rest = p;
        std::size_t lines = 0;
        while (!rest.empty()) {
            std::size_t lf = rest.find('\n');
            require(from_line_start(rest.substr(0, lf), line), "a piece repeats the line's start");
            rest.remove_prefix(lf + 1);
            ++lines;
        }
        require(lines == 1 || (lines == 2 && p.find(':') != std::string::npos && p.size() <= 11),
                "only a short prefix with a colon gives two lines");
    }
    return 0;
}
