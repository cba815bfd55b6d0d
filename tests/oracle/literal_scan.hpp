#pragma once

#include "morival/listing_lookup.hpp"

namespace morival {

// The two searches read plainly: line by line from where the reader stands, one character
// after the other, as a stream in text mode delivers them. Slow, one reader at a time, and kept
// as the measure of the indexed lookup: the two share the component loop and nothing of the
// searches.
std::unique_ptr<Listing> literal_scan(std::string_view listing, Workers& workers);

} // namespace morival
