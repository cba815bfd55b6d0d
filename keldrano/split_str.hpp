#pragma once

#include <string>
#include <string_view>

namespace keldrano {

// The piece of the finished `line` that ends at the first colon or backslash from
// position `j` on, always taken from the start of the line: up to four characters with their
// separator (a colon then gives two lines, "C:" and "C:\"), a longer prefix without it, and
// the whole line when no separator is left. `j` moves to just behind the separator, or to the
// length of the line plus one.
void split_str(std::string& piece, std::string_view line, std::size_t& j);

// The split loop: the pieces of one finished line in order, each handed to `write`. A lone
// line feed has none, and no piece follows a separator that stands last before the line feed.
template <class Write>
void split_loop(std::string_view line, std::string& piece, Write&& write)
{
    std::size_t i = 0;
    while (i + 1 < line.size()) {
        split_str(piece, line, i);
        write(std::string_view(piece));
    }
}

} // namespace keldrano
