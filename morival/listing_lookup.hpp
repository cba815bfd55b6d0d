// The component loop's view of the reference listing: a reader that stands somewhere in it and
// makes the two searches, the header search and the entry search, from there.
#pragma once

#include "morival/split_path.hpp"
#include "morival/workers.hpp"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morival {

struct Counters {
    long ncount = 0;  // components looked up
    long nofound = 0; // components not found
};

// A component not found: its slot, and how much of the rebuilt path stood when it was given
// up (the path up to the backslash and short name just appended).
struct Miss {
    std::size_t slot;
    std::size_t path_length;
};

// One list line on its way through the run.
struct ListLine {
    std::string text;         // as read, with its line feed if it has one
    Slots shortnames;         // its components
    int last_slot = 0;        // the count split_path reports
    std::string long_path;    // ":", then "\" and a long name per component, then a line feed
    Slots longnames;          // the long name of each component, or its short name
    int looked_up = 0;        // components looked up
    std::vector<Miss> misses; // in the order they were given up
    std::string held;         // the listing line the searches read last
};

// One reader of the listing: a position and an end-of-file state, as a stream read line by line
// has them. `held` is the listing line read last, which both searches test before they read.
class ListingSearch {
public:
    virtual ~ListingSearch() = default;

    // Back to the first line; clears the end-of-file state.
    virtual void rewind() = 0;

    // While `held` does not contain `path` and the end-of-file state is not set, reads the next
    // line into `held`; a root header, which ends in ":\", is read as ending in ":".
    virtual void find_header(std::string_view path, std::string& held) = 0;

    // Reads the next line into `held` until its NAME.EXT equals `name` (a to z folded) or the
    // end-of-file state is set. A read that finds nothing leaves `held` as it was. Returns
    // whether the NAME.EXT of the line last read equals `name`.
    virtual bool find_entry(std::string_view name, std::string& held) = 0;

    // The names the next entry searches will look for: a reader may fetch ahead what they need.
    virtual void fetch_ahead_for([[maybe_unused]] std::span<const std::string_view> names) {}
};

// The listing, ready to be searched by readers of its own.
class Listing {
public:
    virtual ~Listing() = default;

    // A reader at the first line.
    virtual std::unique_ptr<ListingSearch> reader() const = 0;

    // Whether readers may search at the same time, each on a thread of its own.
    virtual bool side_by_side() const = 0;
};

// Makes the listing searchable from its bytes (up to the first Ctrl-Z, CRs still in them),
// with the run's threads at hand.
using LookupFactory = std::unique_ptr<Listing> (*)(std::string_view listing, Workers& workers);

} // namespace morival
