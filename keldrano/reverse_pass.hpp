#pragma once

#include "lib/backward_text_reader.hpp"
#include "lib/text_stream.hpp"

namespace keldrano {

// The third pass: the lines of `in` from the last to the first, blank lines left out. A last
// line without a line feed gets one, so that it does not run into the line after it.
void write_reversed(listtools::BackwardTextReader& in, listtools::TextWriter& out);

} // namespace keldrano
