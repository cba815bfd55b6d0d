/*
 * Cuts one stretch of the input into lines and hashes the plain ones. A line may run past the
 * stretch's end; the next stretch skips its tail, so no line is cut twice.
 */
#include "keldrano/line_cuts.hpp"

#include "lib/byte_scan.hpp"

#include <cstring>

namespace keldrano {

void cut_stretch(std::string_view raw, std::size_t begin, std::size_t end, LineHash hash,
                 std::vector<CutLine>& lines)
{
    lines.clear();
    std::size_t pos = begin;
    if (begin > 0) {
        // The search starts one byte early: with begin 65536, a line feed at 65535 gives pos
        // 65536, so a line starting right there is kept.
        const void* lf = std::memchr(raw.data() + begin - 1, '\n', end - begin);
        if (!lf)
            return;
        pos = static_cast<std::size_t>(static_cast<const char*>(lf) - raw.data()) + 1;
    }
    while (pos < end) {
        const char* at = raw.data() + pos;
        const std::size_t left = raw.size() - pos;
        // One scan finds the line feed, or the CR that mostly stands just before it.
        auto n = static_cast<std::size_t>(listtools::find_lf_or_cr(at, left) - at);
        bool lf = n < left && at[n] == '\n';
        bool crlf = !lf && n + 1 < left && at[n + 1] == '\n';
        const auto start = static_cast<std::uint32_t>(pos - begin);
        // At 2^31 - 1 bytes, a length with the CR LF bit set would equal not_plain.
        if ((lf || crlf) && n < CutLine::ends_in_crlf - 1) {
            auto length = static_cast<std::uint32_t>(n) | (crlf ? CutLine::ends_in_crlf : 0);
            lines.push_back({hash({at, n}), start, length});
            pos += n + (lf ? 1 : 2);
            continue;
        }
        // The 0 is no real hash: remove_repeated_lines hashes such a line after dropping its CRs.
        lines.push_back({0, start, CutLine::not_plain});
        std::size_t next = raw.find('\n', pos + n);
        pos = next == std::string_view::npos ? raw.size() : next + 1;
    }
}

} // namespace keldrano
