#pragma once

#include "keldrano/command_line.hpp"
#include "lib/text_reader.hpp"
#include "lib/text_writer.hpp"

#include <string>

namespace keldrano {

// The edits of one line as read, in their order: drive, file name, path, quotes, code page,
// then the finished line in `finished`, the edited line followed by exactly one line feed.
// `line` is edited in place.
void finish_line(std::string& line, std::string& finished, const Options& o);

// The first pass: every line of the list file edited, dropped under /nodouble when it equals
// the finished line before it, and written whole or, under /split, as its pieces.
void line_edit_pass(listtools::TextReader& in, listtools::TextWriter& out, const Options& o);

} // namespace keldrano
