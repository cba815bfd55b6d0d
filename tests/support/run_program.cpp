/*
 * Starts programs in child processes and collects what they leave. run_command_line goes through
 * run_program, which puts the launcher, if one is set, before the command and hands the exec to
 * run_in_child. That function forks, redirects the standard streams, applies the limits and
 * gathers both outputs through drain before it waits. Set-up failures that the child checks for
 * end it with a code from 124 to 127, which a program could also return itself.
 */
#include "support/run_program.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

// A variable that is set but empty counts as not set.
std::optional<std::string> from_environment(const char* variable)
{
    const char* value = std::getenv(variable);
    if (!value || !*value)
        return std::nullopt;
    return value;
}

// Reads both pipes as data arrives. Reading one to its end first could hang: a child blocked on
// the other, full pipe would never close the first.
void drain(int out_fd, int err_fd, std::string& out, std::string& err)
{
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            // poll reports a hang-up in revents though only POLLIN was asked for; the read of 0
            // bytes that follows marks the end of that stream.
            if (fds[k].fd < 0 || fds[k].revents == 0)
                continue;
            ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[k]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[k].fd);
                // poll skips a negative descriptor, so the loop goes on with the other pipe alone.
                fds[k].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

std::string program_from_environment(const char* variable)
{
    std::optional<std::string> value = from_environment(variable);
    if (!value)
        throw std::runtime_error(std::string("environment variable ") + variable + " is not set");
    // Made absolute because the child changes its directory before the exec.
    return std::filesystem::absolute(*value).string();
}

ProgramRun run_in_child(const std::function<int()>& body, const std::filesystem::path& cwd,
                        const RunLimits& limits)
{
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0)
        throw std::runtime_error("pipe failed");
    // Text still in the stdio buffers would be copied by the fork and written a second time by the
    // child's own flush.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int null_in = ::open("/dev/null", O_RDONLY);
        ::dup2(null_in, 0);
        ::dup2(out_pipe[1], 1);
        if (limits.stdout_path) {
            int out = ::open(limits.stdout_path, O_WRONLY);
            if (out < 0)
                ::_exit(124);
            ::dup2(out, 1);
        }
        ::dup2(err_pipe[1], 2);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        // The change of directory comes before the change of user, so it also works where the
        // unprivileged user could not enter.
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        if (limits.file_size_limit) {
            rlimit limit{static_cast<rlim_t>(*limits.file_size_limit),
                         static_cast<rlim_t>(*limits.file_size_limit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.unprivileged && ::geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            // Groups go first and the user last: once the user id is given up, the process may no
            // longer change its groups.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                ::setresuid(nobody, nobody, nobody) != 0)
                ::_exit(125);
        }
        int code = body();
        // _exit flushes no stdio buffers, so what `body` printed is flushed here; the test's own
        // exit handlers do not run in the child.
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ProgramRun run;
    // Drained before the wait, since a child stuck on a full pipe would never exit. Had the parent
    // kept its write ends open, these reads would never meet the end.
    drain(out_pipe[0], err_pipe[0], run.out, run.err);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // A child killed by a signal gets 128 plus the signal's number: SIGABRT, 6 on Linux, gives
    // 134.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peak_rss_kib = usage.ru_maxrss;
    return run;
}

bool runs_natively()
{
    return !from_environment("TOOL_LAUNCHER");
}

std::optional<std::string> command_line_starter()
{
    return from_environment("COMMAND_LINE_STARTER");
}

ProgramRun run_command_line(const std::string& program, const std::string& line,
                            const std::filesystem::path& cwd)
{
    std::optional<std::string> starter = command_line_starter();
    if (!starter)
        throw std::runtime_error("COMMAND_LINE_STARTER is not set");
    return run_program(*starter, {program, line}, cwd);
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& cwd, const RunLimits& limits,
                       const std::map<std::string, std::string>& environment)
{
    std::vector<std::string> command;
    if (std::optional<std::string> launcher = from_environment("TOOL_LAUNCHER"))
        command.push_back(*launcher);
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `command`, which must not change from here on.
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return run_in_child(
        [&] {
            // Set in the child, so the test's own environment stays as it was. execvp returns only
            // when it fails.
            for (const auto& [name, value] : environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            ::execvp(argv[0], argv.data());
            return 127;
        },
        cwd, limits);
}

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base)
{
    std::string pattern = (base / "listtools-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // A test may have taken away the rights to its directory, without which the removal could
    // fail. Errors are dropped because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const
{
    std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write fixture " + name);
}

std::string TempDir::read(const std::string& name) const
{
    std::ifstream file(path_ / name, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + name);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool TempDir::exists(const std::string& name) const
{
    return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
}

} // namespace testing_support
