#pragma once

#include "lib/console.hpp"

#include <span>
#include <string>

namespace morival {

struct Options {
    bool beside = false;
    bool namebeside = false;
    bool pro = false;
    bool noANSItoASCII = false;
    bool verbose = false;
};

// The argument loop over positions 1 to 10, the /V echo and the checks that follow, in their
// order. `args` are the arguments without the program name. Throws the first Failure.
Options read_command_line(std::span<const std::string> args, listtools::Console& console);

} // namespace morival
