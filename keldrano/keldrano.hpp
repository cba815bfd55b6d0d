#pragma once

#include "lib/console.hpp"

#include <span>
#include <string>

namespace keldrano {

// A whole run of keldrano over its arguments (without the program name); returns the exit code.
int run(std::span<const std::string> args, listtools::Console& console);

} // namespace keldrano
