#pragma once

#include "morival/listing_lookup.hpp"

namespace morival {

// The component loop read plainly: the listing is read line by line from its top for every list
// line, and under /pro for every component. Slow, and kept as the measure of the fast lookup:
// it repeats the component loop on purpose, so that the two share nothing but the line rules.
std::unique_ptr<ListingLookup> literal_scan(listtools::TextReader& dirlist,
                                            const LookupSettings& settings,
                                            listtools::Console& console);

} // namespace morival
