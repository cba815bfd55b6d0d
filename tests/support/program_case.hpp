// A test that runs a built program is a row: arguments, input files, and the exit code,
// standard output, standard error and result files it must leave.
#pragma once

#include "support/run_program.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramCase {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> files = {};
    int exit_code = 0;
    std::string out = {};
    std::string err = {};
    // Files the run must leave behind with these bytes; an empty value: the file must not exist.
    std::map<std::string, std::optional<std::string>> results = {};
    std::vector<std::string> directories = {};
    RunLimits limits = {};
    // Added to the program's environment.
    std::map<std::string, std::string> environment = {};
    // Runs on the directory once the files are in it: links, permissions.
    std::function<void(const std::filesystem::path&)> arrange = {};
    // Instead of `args`: the parameters as typed at a Windows prompt, for the program's own
    // start-up to split (run_command_line). Such a case runs only where a starter is set.
    std::optional<std::string> command_line = {};
};

// Runs the case in a fresh directory and checks every part of it.
void expect_program_case(const std::string& program, const ProgramCase& c);

// Lines joined with CR LF, as the tools write their lists.
std::string crlf(const std::vector<std::string>& lines);

} // namespace testing_support
