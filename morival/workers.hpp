// How many threads a run of morival starts, and the pool they form (lib/threads.hpp).
#pragma once

#include "lib/threads.hpp"

#include <cstddef>

namespace morival {

using listtools::Workers;

// How many threads a run starts for a listing of `listing_bytes` bytes.
using ThreadBudget = unsigned (*)(std::size_t listing_bytes);

// One thread for each MiB of the listing, at most one a core: a small listing is indexed and
// searched faster than threads start and hand their work over.
unsigned threads_for_listing(std::size_t listing_bytes);

// Every core, whatever the listing's size.
unsigned every_core(std::size_t listing_bytes);

} // namespace morival
