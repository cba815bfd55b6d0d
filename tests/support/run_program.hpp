// Runs a built program in a directory of its own and collects what it leaves: exit code,
// standard output, standard error and the files.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
    int exit_code = -1;
    std::string out;
    std::string err;
    // The child's peak resident memory (ru_maxrss). A child that is a fork of the test starts with
    // the test's own pages.
    long peak_rss_kib = 0;
};

struct RunLimits {
    // RLIMIT_FSIZE in bytes: writes beyond it fail as on a full disk.
    std::optional<long> file_size_limit;
    // Run as the user nobody (65534) when the test runs as root, so that file permissions bite
    // (root passes them all); a test that runs as another user is unprivileged already.
    bool unprivileged = false;
    // When set, standard output goes to this file instead of being collected (/dev/full: a
    // full disk).
    const char* stdout_path = nullptr;
};

// The program named by an environment variable (set by CTest); an optional launcher from
// TOOL_LAUNCHER runs it (an emulator for a foreign build).
std::string program_from_environment(const char* variable);

// `environment` is added to the program's own.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& cwd, const RunLimits& limits = {},
                       const std::map<std::string, std::string>& environment = {});

// True when the program runs on this host itself, without a launcher: only then do the host's
// process limits and its /proc reach the program.
bool runs_natively();

// A Windows program splits its command line itself, in its start-up. COMMAND_LINE_STARTER (set
// by CTest for the Windows build) names a program that hands it a line unsplit; empty elsewhere.
std::optional<std::string> command_line_starter();

// Runs the program with `line` after its name as its whole command line, as typed at a prompt.
ProgramRun run_command_line(const std::string& program, const std::string& line,
                            const std::filesystem::path& cwd);

// Runs `body` in a child process of the test, in `cwd` and under `limits`, for failures that
// only a process of its own can meet (a file-size limit, a current directory); the exit code is
// what `body` returns.
ProgramRun run_in_child(const std::function<int()>& body, const std::filesystem::path& cwd,
                        const RunLimits& limits = {});

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    // In `base` instead of the temporary directory.
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::filesystem::path path_;
};

} // namespace testing_support
