// The current directory changed for a scope, for tool functions that work in it, and a place in
// memory for their files. Header-only: the fuzz build shares it.
#pragma once

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace testing_support {

// A directory for runs that write thousands of result lists in a row: a file system in memory
// where the system has one (/dev/shm), on which a list's flush to the disk returns at once, so
// that a run costs what the lookup costs; the system's temporary directory elsewhere.
inline std::filesystem::path memory_temp_directory()
{
    const char* shm = "/dev/shm";
    std::error_code ignored;
    if (std::filesystem::is_directory(shm, ignored) && ::access(shm, W_OK | X_OK) == 0)
        return shm;
    return std::filesystem::temp_directory_path();
}

// Makes `dir` the current directory until the end of the scope, and the one before it current
// again then, also when a failed assertion leaves the test early.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::filesystem::path& dir)
        : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~ScopedWorkingDirectory()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

    // The directory that was current before, as an absolute path.
    const std::filesystem::path& previous() const { return previous_; }

private:
    std::filesystem::path previous_;
};

} // namespace testing_support
