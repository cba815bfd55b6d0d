/*
 * Plays out one row of a program test: it fills a fresh directory with the row's directories and
 * files, runs the program there, and compares exit code, both outputs and the result files. The
 * arrange hook comes last before the run, so it can act on files already written. Mismatches are
 * recorded as non-fatal failures, so one run can report several differences.
 */
#include "support/program_case.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace testing_support {

void expect_program_case(const std::string& program, const ProgramCase& c)
{
    SCOPED_TRACE(c.name);
    // GTEST_SKIP returns from this function alone, so a caller that loops over rows goes on with
    // its next row.
    if (c.limits.file_size_limit && !runs_natively())
        GTEST_SKIP() << "a file-size limit has no counterpart under a launcher (on Windows)";
    if (c.command_line && !command_line_starter())
        GTEST_SKIP() << "only a Windows program splits its own command line";
    TempDir dir;
    // Directories come before files because TempDir::write creates no parent directory.
    for (const std::string& d : c.directories)
        std::filesystem::create_directories(dir.path() / d);
    for (const auto& [name, bytes] : c.files)
        dir.write(name, bytes);
    if (c.arrange)
        c.arrange(dir.path());
    // The unprivileged user may not reach the build tree; a copy in a directory of its own serves.
    std::optional<TempDir> copy;
    std::string run_as = program;
    if (c.limits.unprivileged) {
        // The copy is declared outside this block so that its directory outlives the run. mkdtemp
        // opens a new directory to its owner alone, hence the wider permissions below.
        copy.emplace();
        std::filesystem::path to = copy->path() / std::filesystem::path(program).filename();
        std::filesystem::copy_file(program, to);
        std::filesystem::permissions(copy->path(), std::filesystem::perms::owner_all |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::group_exec |
                                                       std::filesystem::perms::others_read |
                                                       std::filesystem::perms::others_exec);
        run_as = to.string();
    }
    ProgramRun run = c.command_line
                         ? run_command_line(run_as, *c.command_line, dir.path())
                         : run_program(run_as, c.args, dir.path(), c.limits, c.environment);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    for (const auto& [name, bytes] : c.results) {
        // Neither check follows links: a dangling link counts as existing, and a link to a regular
        // file fails the test for a regular file.
        if (!bytes) {
            EXPECT_FALSE(dir.exists(name)) << name << " must not exist";
        } else if (!std::filesystem::is_regular_file(
                       std::filesystem::symlink_status(dir.path() / name))) {
            ADD_FAILURE() << name << " is missing or no regular file";
        } else {
            EXPECT_EQ(dir.read(name), *bytes) << name;
        }
    }
}

std::string crlf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace testing_support
