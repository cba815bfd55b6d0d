// The frame every run of the three tools shares: the title line with its credit text and the
// integrity check, one run at a time for each result, and the one place where a failure becomes
// its message on standard error and its exit code.
#pragma once

#include "lib/console.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace listtools {

// A failure that ends the run with its message on standard error and its exit code; some
// are followed by a text on standard output (a usage text).
struct Failure {
    int code;
    std::string message;
    std::string then_out = {};
};

// The exit code of a run that ran out of memory, could not start a thread, or met any other
// failure of the system beneath it; the same for the three tools.
inline constexpr int resources_exhausted = 9;

// What a tool gives the frame: its names and the texts of the failures the frame reports.
struct ToolFrame {
    // The name of the result: stem.tmp, stem.lst, and the lock of the result.
    std::string_view stem;
    std::string_view title;
    std::span<const std::uint16_t> credit;
    std::uint32_t credit_check;
    Failure damaged;
    Failure open_failure;
    Failure write_failure;
    Failure rename_failure;
    // Standard output failed to take what the run wrote to it (its reports, its final message):
    // the result list is in place, but the run is not reported as a success.
    Failure output_failure;
    // Another program put its own file under the name of the temporary list.
    Failure temporary_list_replaced;
    // The new list is in place, but the directory did not take the flush of its entry.
    Failure not_on_disk;
    // Memory, a thread or another resource of the system could not be had.
    Failure out_of_memory;
    Failure (*read_failure)(std::string_view path);
    // The copy of an input read through a temporary file could not be made.
    Failure (*copy_failure)(std::string_view path);
    // On standard error: a run that has waited about a second for another one of the same result
    // says so; a run that found no lock to take says it goes on without one.
    std::string_view lock_wait_notice;
    std::string_view no_lock_notice;
};

// Prints the title line, runs the integrity check, then the body while it holds the lock of
// the tool's result in the current directory: a second run for the same result waits until
// the first has ended (see platform::ResultLock). Every failure that leaves the body becomes its
// message and exit code here. Returns the exit code of the run.
int run_frame(Console& console, const ToolFrame& tool, const std::function<int()>& body);

} // namespace listtools
