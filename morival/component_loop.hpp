#pragma once

#include "morival/listing_lookup.hpp"

namespace morival {

// Rebuilds the path of `line` with long names, one component after the other, from the top of
// the listing (and under /pro from its top for every component). Leaves long_path, longnames,
// looked_up and misses.
void component_loop(ListingSearch& listing, bool pro, ListLine& line);

} // namespace morival
