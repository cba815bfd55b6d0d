// A whole run of morival through a given lookup, in the current directory, and all it leaves:
// the exit code, standard output, standard error and morival.lst.
#pragma once

#include "morival/listing_lookup.hpp"

#include <string>
#include <vector>

namespace oracle {

struct Outcome {
    int code;
    std::string out, err, lst;
    bool operator==(const Outcome&) const = default;
};

// A morival.lst left by an earlier run is removed first; `lst` is empty when the run leaves none.
Outcome captured_run(const std::vector<std::string>& args, const morival::LookupFactory& lookup);

} // namespace oracle
