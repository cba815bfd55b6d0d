#pragma once

#include "morival/listing_lookup.hpp"

namespace morival {

// Reads the listing line by line for every list line (and under /pro for every component).
std::unique_ptr<ListingLookup> literal_scan(listtools::TextReader& dirlist,
                                            const LookupSettings& settings,
                                            listtools::Console& console);

} // namespace morival
