#pragma once

#include "morival/listing_lookup.hpp"

namespace morival {

// Reads the listing once and answers every search from its indexes.
std::unique_ptr<ListingLookup> indexed_lookup(listtools::TextReader& dirlist,
                                              const LookupSettings& settings,
                                              listtools::Console& console);

} // namespace morival
