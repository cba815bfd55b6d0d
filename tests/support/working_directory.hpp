// The current directory changed for a scope, for tool functions that work in it. Header-only:
// the fuzz build shares it.
#pragma once

#include <filesystem>
#include <system_error>

namespace testing_support {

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
