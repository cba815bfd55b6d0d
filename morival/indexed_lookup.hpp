#pragma once

#include "morival/listing_lookup.hpp"

namespace morival {

// Keys the listing once and answers every search from its indexes, on the threads of
// `workers`, as many as the listing's size calls for.
std::unique_ptr<Listing> indexed_lookup(std::string_view listing, Workers& workers);

} // namespace morival
