// How a text-mode line read cuts raw file bytes: every CR is dropped and not counted, and a
// read stops after a line feed or when it holds `limit` characters. (The data itself ends at
// the first Ctrl-Z; the callers cut it there.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace listtools {

struct Cut {
    std::size_t end;   // raw offset just past what the read took
    std::size_t chars; // characters it delivers, CRs not counted
    bool complete;     // it took a line feed or reached the limit
};

// Takes from raw[begin, end) what one read would, up to `limit` characters.
Cut cut_line(const char* raw, std::size_t begin, std::size_t end, std::size_t limit);

// Appends raw[begin, end) without its CRs.
void append_without_crs(std::string& out, const char* raw, std::size_t begin, std::size_t end);

// Puts a line that a read left in the reader into `line`: swapped out of `piece` when it is
// held there, which spares copying a long line, else copied.
void move_read_into_line(std::string& line, std::string_view read, std::string& piece);

} // namespace listtools
