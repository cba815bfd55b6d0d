// A tool's job placed in a directory beside others, for runs that meet there.
#pragma once

#include "faults/background_run.hpp"
#include "faults/tool_jobs.hpp"
#include "support/run_program.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace faults {

// A job of the tool placed in `dir`, its list under `list_name`; the previous result list is
// written only with the first job placed there.
struct Placed {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    std::string result;
};

Placed place(const Tool& tool, std::size_t bytes, const std::string& list_name,
             const testing_support::TempDir& dir);

void expect_success(const Ended& ended, const Placed& placed);

} // namespace faults
