#pragma once

#include "lib/console.hpp"
#include "morival/listing_lookup.hpp"

#include <span>
#include <string>

namespace morival {

// A whole run of morival over its arguments (without the program name), with the listing
// searched through `lookup` on as many threads as `threads` gives; returns the exit code.
int run(std::span<const std::string> args, listtools::Console& console, const LookupFactory& lookup,
        ThreadBudget threads);

// The run of the program: the indexed lookup, threads by the listing's size.
int run(std::span<const std::string> args, listtools::Console& console);

} // namespace morival
