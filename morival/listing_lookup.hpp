// The component loop's view of the reference listing: for one list line, find each
// component's directory header and entry line and rebuild the path with long names.
#pragma once

#include "lib/console.hpp"
#include "lib/text_stream.hpp"
#include "morival/split_path.hpp"

#include <functional>
#include <memory>
#include <string>

namespace morival {

struct Counters {
    long ncount = 0;  // components looked up
    long nofound = 0; // components not found
};

// One list line on its way through the run.
struct ListLine {
    std::string inString;   // as read, with its line feed if it has one
    Slots shortnames;       // its components
    int p = 0;              // the count split_path reports
    std::string longString; // ":", then "\" and a long name per component, then a line feed
    Slots longnames;        // the long name of each component, or its short name
    int i = 0;              // components looked up
};

struct LookupSettings {
    bool pro = false;     // every component searched from the top of the listing
    bool verbose = false; // report every name not found
};

class ListingLookup {
public:
    virtual ~ListingLookup() = default;

    // Looks up the components of `line` from the top of the listing; leaves longString,
    // longnames and i, counts in `counters`, and reports misses under /V. `currentline` is
    // the number of list lines handled before this one.
    virtual void component_loop(ListLine& line, long currentline, Counters& counters) = 0;
};

using LookupFactory = std::function<std::unique_ptr<ListingLookup>(
    listtools::TextReader& dirlist, const LookupSettings& settings, listtools::Console& console)>;

} // namespace morival
