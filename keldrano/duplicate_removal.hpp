#pragma once

#include "lib/text_reader.hpp"
#include "lib/text_writer.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace keldrano {

// The hash of a line with the letters a to z folded: lines that are equal without regard to
// their case have the same hash.
std::uint64_t folded_hash(std::string_view line);

using LineHash = std::uint64_t (*)(std::string_view line);

// The second pass: every whole line of `in` that does not equal, a to z folded and line feed
// included, a line already written to `out` is written, so the first occurrence stays in its
// own case. The kept lines are found again by their hash and their place in the input, which is
// taken whole (mapped where the platform allows), and compared with what the input holds there.
// `lines`, when known, is the number of line feeds the input was written with; an input that
// holds more fails to read.
void remove_repeated_lines(listtools::TextReader& in, listtools::TextWriter& out,
                           LineHash hash = folded_hash,
                           std::optional<std::uint64_t> lines = std::nullopt);

} // namespace keldrano
