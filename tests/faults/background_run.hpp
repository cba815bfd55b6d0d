// A tool started in the background with the fault shim preloaded, so that a test can hold it at
// a chosen point (fault_shim.cpp), start others beside it, signal it, and collect its end.
#pragma once

#include "support/run_program.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace faults {

// The FIFOs a test meets its held runs by, in a directory of their own.
class Meeting {
public:
    explicit Meeting(const std::filesystem::path& dir);
    Meeting(const Meeting&) = delete;
    Meeting& operator=(const Meeting&) = delete;
    ~Meeting();

    // The shim's settings that hold a run at `point` of `file` ("open", "write", "rename").
    std::map<std::string, std::string> hold_at(const std::string& point,
                                               const std::string& file) const;
    // The shim's settings that report a run waiting for its lock.
    std::map<std::string, std::string> report_lock_wait() const;

    // Returns once a run stands at its hold point.
    void wait_until_held() const;
    // Lets the held run go on.
    void release() const;
    // Returns once a run waits for its lock.
    void wait_until_lock_waited() const;

    // The FIFOs reachable by every user, for runs of other users.
    void open_to_all() const;

private:
    std::filesystem::path dir_, held_, go_, lock_waits_;
    // Both ends of lock_waits, open for as long as the meeting: a run's word never waits for a
    // reader, and a read waits for a word.
    int lock_waits_read_ = -1, lock_waits_write_ = -1;
};

struct Ended {
    int status = 0; // as waitpid reports it
    std::string out;
    std::string err;
    bool exited_with(int code) const;
    bool killed_by(int signal_number) const;
};

struct StartOptions {
    std::map<std::string, std::string> environment = {};
    // Standard input, output and error closed, instead of standard output and error collected.
    bool streams_closed = false;
    // Descriptors handed to the tool as they are (the read end of a pipe named /dev/fd/N).
    std::vector<int> inherited = {};
    // Standard output goes to this descriptor (the write end of a pipe) instead of a file.
    int out = -1;
    // Variables taken out of the tool's environment.
    std::vector<std::string> unset = {};
    // The tool runs in a mount namespace of its own, with an empty /tmp of its own; it still
    // reaches its directory, and what the test keeps outside /tmp.
    bool private_tmp = false;
    // Called in the child before the tool starts, after /tmp is its own (as root).
    std::function<void()> prepare = {};
    // The tool runs as this user (and group) instead of the test's, as a spare user id with no
    // entry in the user database would.
    uid_t uid = static_cast<uid_t>(-1);
};

class BackgroundRun {
public:
    BackgroundRun(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& cwd, const StartOptions& options = {});
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;
    // A run the test did not wait for is killed.
    ~BackgroundRun();

    void signal(int signal_number) const;
    Ended wait();

private:
    testing_support::TempDir streams_;
    pid_t pid_;
    std::filesystem::path out_, err_;
    bool waited_ = false;
};

} // namespace faults
