/*
 * Puts a job's input files into a directory that several runs may share, and checks a finished run
 * against what its job foretells.
 */
#include "faults/placed_job.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace faults {

Placed place(const Tool& tool, std::size_t bytes, const std::string& list_name,
             const testing_support::TempDir& dir)
{
    Job job = tool.job(bytes);
    Placed placed{job.run.args, "", job.run.err, job.result};
    std::replace(placed.args.begin(), placed.args.end(), std::string("list.txt"), list_name);
    // Built from the arguments after the list is renamed, since the start text depends on them.
    placed.out = tool.start(placed.args) + tool.final_message;
    for (const auto& [name, bytes_of_file] : job.run.files) {
        // A result list already there stays.
        if (name == tool.lst() && dir.exists(name))
            continue;
        dir.write(name == "list.txt" ? list_name : name, bytes_of_file);
    }
    return placed;
}

void expect_success(const Ended& ended, const Placed& placed)
{
    EXPECT_TRUE(ended.exited_with(0)) << ended.status << ended.err;
    EXPECT_EQ(ended.out, placed.out);
    EXPECT_EQ(ended.err, placed.err);
}

} // namespace faults
