#pragma once

#include "lib/console.hpp"

#include <span>
#include <string>

namespace keldrano {

// A whole run of keldrano over its arguments (without the program name); returns the exit code.
int run(std::span<const std::string> args, listtools::Console& console);

// The second and third passes: each reads keldrano.lst in the current directory and puts its
// result in its place. Throw the failures of a run.
void duplicate_removal_pass();
void reverse_pass();

} // namespace keldrano
