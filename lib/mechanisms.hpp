// The speed mechanisms a build can leave out (CMake's LISTTOOLS_WITHOUT), so that what each one
// brings can be measured against the same code without it. A mechanism left out takes the path
// its home takes anyway when the system cannot give it (no thread, no large pages) or for the
// cases it does not serve (no fetching ahead, the headers found in the sorted keys as the odd
// ones are, arrays zeroed as they grow).
#pragma once

#include <string_view>

namespace listtools::mechanisms {

#if defined(LISTTOOLS_WITHOUT)
inline constexpr std::string_view left_out = LISTTOOLS_WITHOUT; // names between commas
#else
inline constexpr std::string_view left_out;
#endif

constexpr bool in(std::string_view name)
{
    for (std::string_view rest = left_out; !rest.empty();) {
        std::size_t comma = rest.find(',');
        if (rest.substr(0, comma) == name)
            return false;
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    }
    return true;
}

inline constexpr bool writer_thread = in("writer_thread");
inline constexpr bool large_pages = in("large_pages");
inline constexpr bool prefetch = in("prefetch");
inline constexpr bool tagged_headers = in("tagged_headers");
inline constexpr bool unzeroed_allocator = in("unzeroed_allocator");
inline constexpr bool index_large_pages = in("index_large_pages");
// keldrano's table of kept lines: 6-byte slots, else 8.
inline constexpr bool six_byte_slots = in("six_byte_slots");
// keldrano asks for the table's slots and the kept lines ahead of their lookups and checks.
inline constexpr bool kept_lines_prefetch = in("kept_lines_prefetch");
// keldrano checks a batch's repeats of earlier lines on a thread of its own while the next
// batch's lines are looked up.
inline constexpr bool sweep_thread = in("sweep_thread");

} // namespace listtools::mechanisms
