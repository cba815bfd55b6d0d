#pragma once

#include "morival/command_line.hpp"
#include "morival/listing_lookup.hpp"

#include <string>

namespace morival {

// The line written for a list line whose components were looked up: the plain form (the
// rebuilt path), /beside (the list line and the rebuilt path) or /namebeside (the list line
// and the long name of its last component), all without the drive. Nothing for a line of 31
// components or more, and nothing in the pair forms for a line without components.
// Works on `line` in place; puts the line into `written` and returns whether there is one.
bool output_line(const Options& options, ListLine& line, std::string& written);

} // namespace morival
