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
// holds more fails to read. The lines are decided and written in batches of `least_batch`
// bytes of the input or a thirty-second of it, whichever is more: the repeats of a batch are
// checked against the kept lines before it in one sweep over the input.
inline constexpr std::size_t default_least_batch = 1024 * 1024;
void remove_repeated_lines(listtools::TextReader& in, listtools::TextWriter& out,
                           LineHash hash = folded_hash,
                           std::optional<std::uint64_t> lines = std::nullopt,
                           std::size_t least_batch = default_least_batch);

} // namespace keldrano
