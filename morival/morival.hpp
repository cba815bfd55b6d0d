#pragma once

#include "lib/console.hpp"
#include "morival/listing_lookup.hpp"

#include <span>
#include <string>

namespace morival {

// A whole run of morival over its arguments (without the program name); returns the exit code.
int run(std::span<const std::string> args, listtools::Console& console,
        const LookupFactory& lookup);

int run(std::span<const std::string> args, listtools::Console& console);

} // namespace morival
