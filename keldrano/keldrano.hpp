#pragma once

#include "keldrano/duplicate_removal_pass.hpp"
#include "keldrano/reverse_pass.hpp"
#include "lib/console.hpp"

#include <span>
#include <string>

namespace keldrano {

// A whole run of keldrano over its arguments (without the program name): the line edit pass,
// then, as the options ask, the duplicate removal pass and the reverse pass, each reading the
// list the pass before put in place. Returns the exit code.
int run(std::span<const std::string> args, listtools::Console& console);

} // namespace keldrano
