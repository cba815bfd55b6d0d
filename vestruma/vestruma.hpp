#pragma once

#include "lib/console.hpp"

#include <span>
#include <string>

namespace vestruma {

// A whole run of vestruma over its parameters (without the program name); returns the exit
// code.
int run(std::span<const std::string> args, listtools::Console& console);

} // namespace vestruma
