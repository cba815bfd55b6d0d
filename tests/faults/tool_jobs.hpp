// The three tools as the fault tests meet them: their failure messages, and one ordinary job
// each, a run over list.txt that a fault row then breaks.
#pragma once

#include "support/program_case.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace faults {

using testing_support::ProgramCase;

inline const std::string previous = "previous result\r\n";

struct Job {
    // The run as it succeeds; its files hold the previous result list.
    ProgramCase run;
    // Standard output of a run that fails: everything but the final message.
    std::string out_failed;
    // Standard error once the list is counted, and once every line is handled (morival's line
    // count and counter; nothing for the others).
    std::string lines_counted = {};
    std::string lines_done = {};
    // The result list the run puts in place.
    std::string result = {};
};

struct Tool {
    std::string stem;
    // The environment variable that names the built program.
    const char* variable;
    // The title line and the blank line after it.
    std::string title;
    bool echoes_parameters;
    std::string final_message;
    std::string open_failure;
    std::string write_failure;
    std::string rename_failure;
    int rename_code;
    // The frame's read failure starts with this indent.
    std::string indent;
    // A job whose result list is about `bytes` long.
    Job (*job)(std::size_t bytes);

    std::string program() const { return testing_support::program_from_environment(variable); }
    std::string lst() const { return stem + ".lst"; }
    std::string tmp() const { return stem + ".tmp"; }
    std::string read_failure(const std::string& path) const
    {
        return indent + "ERROR: Cannot read file \"" + path + "\"!\n";
    }
    // The texts of a run that found its result's temporary list replaced, that could not flush
    // its directory, whose standard output failed, that waited for its lock or had none.
    std::string temporary_list_replaced() const
    {
        return indent + "ERROR: Another program replaced temp file \"" + tmp() + "\"!\n";
    }
    std::string not_on_disk() const
    {
        return "\n" + indent + "ERROR: New list " + lst() +
               " in place, but not known to be on the disk." +
               (write_failure.ends_with(" \n") ? " \n" : "\n");
    }
    std::string output_failure() const { return indent + "ERROR: Cannot write standard output.\n"; }
    std::string lock_wait_notice() const
    {
        return indent + "Waiting for another run that writes " + lst() + " in this directory ...\n";
    }
    std::string no_lock_notice() const
    {
        return indent + "WARNING: No lock for " + lst() +
               ", another run may write it at the same time.\n";
    }
    // What standard output begins with: the title, and vestruma's echo of the parameters.
    std::string start(const std::vector<std::string>& args) const;
};

const Tool& morival();
const Tool& keldrano();
const Tool& vestruma();
const std::vector<const Tool*>& all_tools();

// The job ending in failure: `code` and `err`, nothing reported on standard output but what
// comes before the final message, the previous result list kept and no temporary list left.
ProgramCase failed(const Job& job, const std::string& name, int code, std::string err);

// Whether the test runs with a launcher (an emulator), where preloading does not reach the tool.
bool under_launcher();

// Empty where a run's peak memory says something about the tool, else the reason it does not.
std::string why_memory_is_not_measured();

} // namespace faults
