/*
 * Splits raw bytes into single reads and copies them out without CRs, keeping no state: a caller
 * appends up to the offset cut_line returns, then resumes there with the limit less the characters
 * delivered.
 */
#include "lib/text_rules.hpp"

#include "lib/byte_scan.hpp"

#include <algorithm>
#include <cstring>

namespace listtools {

Cut cut_line(const char* raw, std::size_t begin, std::size_t end, std::size_t limit)
{
    std::size_t pos = begin;
    std::size_t chars = 0;
    // Each window is no longer than the characters still wanted, so CRs in it only make the
    // read take another, shorter window.
    while (pos < end && chars < limit) {
        std::size_t window = std::min(end - pos, limit - chars);
        const char* w = raw + pos;
        const char* lf = static_cast<const char*>(std::memchr(w, '\n', window));
        std::size_t span = lf ? static_cast<std::size_t>(lf - w) + 1 : window;
        // With limit 3, "a\rbc" first gives the window "a\rb", 2 characters, then a window of 1
        // for "c", ending at offset 4.
        chars += span - count_crs(w, span);
        pos += span;
        if (lf)
            return {pos, chars, true};
    }
    // Running out of bytes below the limit gives false, so the caller can refill and continue the
    // same line.
    return {pos, chars, chars == limit};
}

void append_without_crs(std::string& out, const char* raw, std::size_t begin, std::size_t end)
{
    const char* from = raw + begin;
    const char* to = raw + end;
    while (from < to) {
        const char* cr =
            static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(to - from)));
        const char* stop = cr ? cr : to;
        out.append(from, static_cast<std::size_t>(stop - from));
        from = cr ? cr + 1 : to;
    }
}

void move_read_into_line(std::string& line, std::string_view read, std::string& piece)
{
    // The swap ignores the length of `read`, so a view that starts at `piece` must cover all of
    // it.
    if (read.data() == piece.data())
        line.swap(piece);
    else
        line.assign(read);
}

} // namespace listtools
