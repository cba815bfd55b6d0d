/*
 * Forks a tool with the shim preloaded and lets the test and the tool meet through FIFOs. The maps
 * from hold_at and report_lock_wait go into the environment of StartOptions; the test then waits
 * for the run's byte and, for a held run, answers with release. The child sets up environment,
 * streams, /tmp, directory and user in that order before it executes the tool, and reports a
 * failed step by its exit code. The tool's output goes to files, which wait reads once the process
 * has ended.
 */
#include "faults/background_run.hpp"

#include "support/run_program.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace faults {

namespace {

// In a mount namespace of the child's own, an empty /tmp; the folders of `needed` that lay in the
// test's /tmp (a build made there: the tool, the shim) are bound into it at the same paths.
bool make_tmp_private(const std::vector<std::string>& needed)
{
    // Mounts are made private first, or the new /tmp could spread back into the test's own
    // namespace.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    // Opened in the new namespace: a bind takes its source from the namespace it is made in.
    int old_tmp = ::open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (old_tmp < 0 || ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0)
        return false;
    for (const std::string& path : needed) {
        if (path.rfind("/tmp/", 0) != 0)
            continue;
        // For /tmp/build/bin/tool this is "build", the first folder below /tmp, so the whole build
        // folder is bound and not just the one file.
        std::string top = path.substr(5, path.find('/', 5) - 5);
        // The tmpfs now covers /tmp, so the old folders are reached through the descriptor opened
        // before it was mounted.
        std::string from = "/proc/self/fd/" + std::to_string(old_tmp) + "/" + top;
        std::string to = "/tmp/" + top;
        if (::mkdir(to.c_str(), 0755) != 0) {
            if (errno == EEXIST)
                continue; // bound already, for another of `needed`
            return false;
        }
        if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return false;
    }
    ::close(old_tmp);
    return true;
}

std::filesystem::path make_fifo(const std::filesystem::path& path)
{
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the FIFO " + path.string());
    return path;
}

// One byte through a FIFO; opening blocks until the other side opens too. A writer of the word
// before may still hold the FIFO open and close it without a word: that end is waited past.
void receive_byte(const std::filesystem::path& fifo)
{
    while (true) {
        int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("cannot open " + fifo.string());
        char byte;
        ssize_t got = ::read(fd, &byte, 1);
        ::close(fd);
        // A read of 0 bytes means the writer closed without a word; the FIFO is then opened again,
        // which blocks until the next writer comes.
        if (got == 1)
            return;
    }
}

void send_byte(const std::filesystem::path& fifo)
{
    int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::write(fd, "!", 1) != 1)
        throw std::runtime_error("no word through " + fifo.string());
    ::close(fd);
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

Meeting::Meeting(const std::filesystem::path& dir)
    : dir_(dir), held_(make_fifo(dir / "held")), go_(make_fifo(dir / "go")),
      lock_waits_(make_fifo(dir / "lock_waits"))
{
    // The order matters: a non-blocking open for reading succeeds without a writer, and the open
    // for writing then finds a reader and does not block. Afterwards O_NONBLOCK is cleared, so
    // that wait_until_lock_waited sleeps in its read instead of failing at once.
    lock_waits_read_ = ::open(lock_waits_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    lock_waits_write_ = ::open(lock_waits_.c_str(), O_WRONLY | O_CLOEXEC);
    if (lock_waits_read_ < 0 || lock_waits_write_ < 0 ||
        ::fcntl(lock_waits_read_, F_SETFL, O_RDONLY) != 0)
        throw std::runtime_error("cannot open " + lock_waits_.string());
}

Meeting::~Meeting()
{
    ::close(lock_waits_read_);
    ::close(lock_waits_write_);
}

std::map<std::string, std::string> Meeting::hold_at(const std::string& point,
                                                    const std::string& file) const
{
    return {{"FAULT_HOLD", point},
            {"FAULT_HOLD_FILE", file},
            {"FAULT_HELD", held_.string()},
            {"FAULT_GO", go_.string()}};
}

std::map<std::string, std::string> Meeting::report_lock_wait() const
{
    return {{"FAULT_LOCK_WAITS", lock_waits_.string()}};
}

void Meeting::wait_until_held() const
{
    receive_byte(held_);
}

void Meeting::release() const
{
    // Blocks until the run opens this FIFO for reading, so call it for a run that is held or will
    // be; otherwise the test hangs here.
    send_byte(go_);
}

void Meeting::wait_until_lock_waited() const
{
    char byte;
    ssize_t got;
    do {
        // Takes a single byte, so two runs that wait for a lock need two calls.
        got = ::read(lock_waits_read_, &byte, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1)
        throw std::runtime_error("no word through " + lock_waits_.string());
}

void Meeting::open_to_all() const
{
    namespace fs = std::filesystem;
    // The directory becomes 0755, enough for others to reach the FIFOs but not to replace them;
    // the FIFOs themselves become 0666, since a run both reads and writes them.
    fs::permissions(dir_, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    for (const fs::path& fifo : {held_, go_, lock_waits_})
        fs::permissions(fifo, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::group_write |
                                  fs::perms::others_read | fs::perms::others_write);
}

bool Ended::exited_with(int code) const
{
    // The code has a meaning only after a normal exit, so that is checked first. On Linux, exit
    // code 1 arrives as status 256.
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool Ended::killed_by(int signal_number) const
{
    return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

BackgroundRun::BackgroundRun(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& cwd, const StartOptions& options)
{
    out_ = streams_.path() / "out";
    err_ = streams_.path() / "err";
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into argv_text, which must not change from here until execv.
    for (std::string& arg : argv_text)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string preload = testing_support::program_from_environment("FAULT_SHIM");
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("cannot start " + program);
    if (pid_ == 0) {
        for (const auto& [variable, value] : options.environment)
            ::setenv(variable.c_str(), value.c_str(), 1);
        for (const std::string& variable : options.unset)
            ::unsetenv(variable.c_str());
        ::setenv("LD_PRELOAD", preload.c_str(), 1);
        // A sanitized tool would refuse to start with the shim loaded before its runtime.
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
        // With the streams closed nothing is collected, and wait returns empty texts.
        if (options.streams_closed) {
            ::close(0);
            ::close(1);
            ::close(2);
        } else {
            int out = options.out >= 0 ? options.out
                                       : ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int nothing = ::open("/dev/null", O_RDONLY);
            ::dup2(nothing, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
        }
        // Opened before /tmp is replaced: a directory below the test's /tmp could not be found by
        // its path afterwards, while fchdir still reaches it.
        int here = ::open(cwd.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The child leaves by _exit, so it does not run the test's exit handlers or flush its
        // copied buffers. 126 stands for a failed private /tmp, 125 for a failed change of user,
        // and 127 for the directory or the start of the tool.
        if (options.private_tmp && !make_tmp_private({program, preload}))
            ::_exit(126);
        if (here < 0 || ::fchdir(here) != 0)
            ::_exit(127);
        if (options.prepare)
            options.prepare();
        // Groups go first and the user last, because giving up root also gives up the right to
        // change groups. This comes after the mounts and prepare, which may need root.
        if (options.uid != static_cast<uid_t>(-1) &&
            (::setgroups(0, nullptr) != 0 ||
             ::setresgid(options.uid, options.uid, options.uid) != 0 ||
             ::setresuid(options.uid, options.uid, options.uid) != 0))
            ::_exit(125);
        // Clears close-on-exec, which would otherwise close the descriptor as the tool starts.
        for (int fd : options.inherited)
            ::fcntl(fd, F_SETFD, 0);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

BackgroundRun::~BackgroundRun()
{
    // The killed child is also waited for, so that it leaves no zombie and no longer writes to the
    // directory of streams_ when that member is destroyed.
    if (!waited_) {
        ::kill(pid_, SIGKILL);
        int status;
        ::waitpid(pid_, &status, 0);
    }
}

// Use it before wait: once the child is collected, its pid may belong to another process.
void BackgroundRun::signal(int signal_number) const
{
    ::kill(pid_, signal_number);
}

Ended BackgroundRun::wait()
{
    Ended ended;
    // Repeated when a signal interrupts the wait. Call this once for a run, as the child is gone
    // afterwards.
    while (::waitpid(pid_, &ended.status, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    // Stays empty when StartOptions::out sent the output elsewhere, because the file was then
    // never made.
    ended.out = read_file(out_);
    ended.err = read_file(err_);
    return ended;
}

} // namespace faults
