#pragma once

#include "keldrano/duplicate_removal.hpp"
#include "lib/text_rules.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keldrano {

// One line of the raw input as a cutter finds it, `start` bytes into its stretch. A plain line
// ends in LF or CR LF and holds no other CR: its text is the `length` bytes at its start. Any
// other line is cut again where it is used, since its text is its bytes without their CRs.
struct CutLine {
    static constexpr std::uint32_t not_plain = UINT32_MAX;
    static constexpr std::uint32_t ends_in_crlf = std::uint32_t{1} << 31;

    std::uint64_t hash;
    std::uint32_t start;
    std::uint32_t length; // ends_in_crlf set when it does; not_plain when not plain
};

// Cuts the lines that start in one stretch of the raw input: a line belongs to the stretch in
// which its first byte lies.
void cut_stretch(std::string_view raw, std::size_t begin, std::size_t end, LineHash hash,
                 std::vector<CutLine>& lines);

// The lines of the raw input stretch by stretch, in order, each stretch cut and hashed at once
// before its lines are looked up.
class LineCuts {
public:
    static constexpr std::size_t stretch = 64 * 1024;

    LineCuts(std::string_view raw, LineHash hash) : raw_(raw), hash_(hash)
    {
        lines_.reserve(stretch / 16);
    }

    // The lines of the next stretch, valid until the next call; false after the last stretch.
    bool next(std::span<const CutLine>& lines, std::size_t& begin, std::size_t& end)
    {
        if (next_ >= raw_.size())
            return false;
        begin = next_;
        end = std::min(raw_.size(), begin + stretch);
        next_ = end;
        cut_stretch(raw_, begin, end, hash_, lines_);
        lines = lines_;
        return true;
    }

private:
    std::string_view raw_;
    LineHash hash_;
    std::size_t next_ = 0;
    std::vector<CutLine> lines_;
};

// A line's text as `cut_stretch` describes it, `at` bytes into the raw input, and whether it
// ends in a line feed: a plain line's text is where it lies, any other is cut again into
// `spare` without its CRs.
inline std::pair<std::string_view, bool> line_text(std::string_view raw, std::uint64_t at,
                                                   std::uint32_t length, std::string& spare)
{
    const auto start = static_cast<std::size_t>(at);
    if (length != CutLine::not_plain)
        return {raw.substr(start, length & ~CutLine::ends_in_crlf), true};
    const std::size_t lf = raw.find('\n', start);
    const bool ended = lf != std::string_view::npos;
    spare.clear();
    listtools::append_without_crs(spare, raw.data(), start, ended ? lf : raw.size());
    return {spare, ended};
}

} // namespace keldrano
