#pragma once

#include "lib/backward_text_reader.hpp"
#include "lib/list_output.hpp"
#include "lib/text_reader.hpp"
#include "lib/text_writer.hpp"

namespace keldrano {

// The lines of `in` from the last to the first, blank lines left out. A last line without a
// line feed gets one, so that it does not run into the line after it.
void write_reversed(listtools::BackwardTextReader& in, listtools::TextWriter& out);

// The same for a list whose lines all end in CR LF and hold no other CR, as every list a pass of
// this run writes: the lines are written as they stand.
void write_reversed_crlf(listtools::BackwardTextReader& in, listtools::TextWriter& out);

// The third pass: keldrano.lst reversed (see write_reversed), put in its place. Throws the
// failures of a run.
void reverse_pass();

// The same pass in the sequence of a run: keldrano.lst must be `written`, the file the pass
// before put there.
void reverse_pass_after(const listtools::WrittenList& written);

} // namespace keldrano
