#pragma once

#include "morival/listing_lookup.hpp"
#include "morival/prefix_memo.hpp"

namespace morival {

// Rebuilds the path of `line` with long names, one component after the other, from the top of
// the listing (and under /pro from its top for every component). Leaves long_path, longnames,
// looked_up and misses. With a memo, the components a line shares with an earlier one from its
// first on are taken from it, and what is searched is kept there.
void component_loop(ListingSearch& listing, bool pro, ListLine& line, PrefixMemo* memo = nullptr);

} // namespace morival
