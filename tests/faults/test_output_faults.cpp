/*
 * Runs the tools while their output meets a fault: a size limit, a full disk, a directory or
 * standard output that cannot be written, a failed rename, links in the way. A test turns a tool's
 * job into a case with the exit code, error text and files that should remain, adds the fault, and
 * hands it to expect, which runs the program. SmallDisk redirects TMPDIR, so it has to be built
 * before the case runs and outlive it. Tests whose fault cannot be set up here are skipped.
 */
#include "faults/tool_jobs.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace faults;
namespace fs = std::filesystem;

namespace {

// Results of 3 MiB: a full disk meets the run with many writes of the 256 KiB buffer behind it.
constexpr std::size_t large = 3 << 20;
constexpr std::size_t small = 100;

const std::string launcher_runs_as_its_user =
    "a launcher (an emulator) needs the user who set it up, it cannot run as nobody";

void expect(const Tool& tool, const ProgramCase& c)
{
    testing_support::expect_program_case(tool.program(), c);
}

// A file system of a fixed size, on which the test's directories are made while it lasts. It is
// mounted in a mount namespace of the test process's own, so nothing outside sees it.
class SmallDisk {
public:
    // Empty when this process may not mount one, with the reason.
    static std::string unavailable()
    {
        // The static makes the attempt once per process and keeps its answer. After success the
        // process stays in the new namespace for the tests that follow.
        static const std::string reason = [] {
            if (::unshare(CLONE_NEWNS) != 0)
                return std::string("a mount namespace of its own: ") + std::strerror(errno);
            // A new namespace can still share mount events with the one it was copied from, so the
            // whole tree is made private. This has to follow unshare, or it would change the
            // mounts of the caller's namespace.
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return std::string("private mounts: ") + std::strerror(errno);
            return std::string();
        }();
        return reason;
    }

    explicit SmallDisk(std::size_t bytes)
    {
        const char* tmpdir = std::getenv("TMPDIR");
        // Copied, since the setenv below may invalidate the pointer from getenv. mount_point_ is
        // constructed before this body, thus before TMPDIR changes.
        saved_tmpdir_ = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
        std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", mount_point_.path().c_str(), "tmpfs", 0, options.c_str()) != 0)
            throw std::runtime_error(std::string("mount tmpfs: ") + std::strerror(errno));
        ::setenv("TMPDIR", mount_point_.path().c_str(), 1);
    }
    // MNT_DETACH takes the mount out of the tree even while something still uses it. mount_point_
    // is destroyed only after this body, when nothing is mounted on it.
    ~SmallDisk()
    {
        if (saved_tmpdir_)
            ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        ::umount2(mount_point_.path().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

private:
    testing_support::TempDir mount_point_;
    std::optional<std::string> saved_tmpdir_;
};

std::size_t bytes_of(const std::map<std::string, std::string>& files)
{
    std::size_t n = 0;
    for (const auto& [name, bytes] : files)
        n += bytes.size();
    return n;
}

void set_mode(const fs::path& dir, fs::perms mode)
{
    fs::permissions(dir, mode);
}

// Mode 0555: files can be listed and opened, but no name can be added, renamed or removed.
constexpr fs::perms read_only_dir = fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec;
// Mode 1777: the sticky bit leaves removing and renaming a file to its owner, the directory's
// owner and root.
constexpr fs::perms shared_dir = fs::perms::all | fs::perms::sticky_bit;

} // namespace

TEST(OutputFaults, AFileSizeLimitMidRunKeepsThePreviousResult)
{
    for (const Tool* tool : all_tools()) {
        Job job = tool->job(large);
        ProgramCase c =
            failed(job, "file-size limit of 1 MiB", 2, job.lines_counted + tool->write_failure);
        // A result of 3 MiB reaches this limit a third of the way through, after the tool has
        // opened its output and counted its lines.
        c.limits.file_size_limit = 1 << 20;
        expect(*tool, c);
    }
}

TEST(OutputFaults, AFullFileSystemKeepsTheResultOfThePassBefore)
{
    if (std::string why = SmallDisk::unavailable(); !why.empty())
        GTEST_SKIP() << "a small file system needs " << why;
    // The disk holds the inputs and half the new result.
    for (const Tool* tool : all_tools()) {
        Job job = tool->job(large);
        ProgramCase c = failed(job, "full file system", 2, job.lines_counted + tool->write_failure);
        // With a result of 3 MiB, 1.5 MiB is left beside the files the run starts with, so writing
        // fails about halfway. Each tool gets a fresh disk.
        SmallDisk disk(bytes_of(c.files) + job.result.size() / 2);
        expect(*tool, c);
    }
    // keldrano's later passes: the line edit pass fits, the next one does not. The result list
    // is then the line edit pass's own.
    for (const char* later : {"/nodoubleC", "/reverse"}) {
        Job job = keldrano().job(large);
        ProgramCase c =
            failed(job, std::string("full file system in ") + later, 2, keldrano().write_failure);
        c.args.push_back(later);
        c.results[keldrano().lst()] = job.result;
        // The first pass's result stays on the disk while the next pass writes its own. With 3 MiB
        // each, the room of 4.5 MiB takes the first whole and half of the second.
        SmallDisk disk(bytes_of(c.files) + job.result.size() + job.result.size() / 2);
        expect(keldrano(), c);
    }
}

TEST(OutputFaults, ACurrentDirectoryThatCannotBeWrittenIsSaidSo)
{
    if (under_launcher())
        GTEST_SKIP() << launcher_runs_as_its_user;
    for (const Tool* tool : all_tools()) {
        Job job = tool->job(small);
        ProgramCase c = failed(job, "unprivileged in a read-only directory", 2, tool->open_failure);
        // Mode bits do not hold root back, so the run has to give up its privileges for the
        // directory to refuse it.
        c.limits.unprivileged = true;
        c.arrange = [](const fs::path& dir) { set_mode(dir, read_only_dir); };
        expect(*tool, c);
    }
}

TEST(OutputFaults, StandardOutputThatCannotBeWrittenIsNoSuccess)
{
    if (under_launcher())
        GTEST_SKIP() << "the launcher writes to the full device itself";
    // The result list is complete and in place; only what the run told its caller was lost.
    for (const Tool* tool : all_tools()) {
        Job job = tool->job(small);
        // Starts from the successful run, so the expected files stay those of a success and only
        // the exit code and the two streams differ.
        ProgramCase c = job.run;
        c.name += ": standard output on a full device";
        c.exit_code = 8;
        c.out = "";
        c.err = job.lines_done + tool->indent + "ERROR: Cannot write standard output.\n";
        c.limits.stdout_path = "/dev/full";
        expect(*tool, c);
    }
}

TEST(OutputFaults, AFailedRenameLeavesTheNewResultUnderTheTemporaryName)
{
    for (const Tool* tool : all_tools()) {
        Job job = tool->job(small);
        // A file cannot be renamed over a directory. The second name puts an entry inside that
        // directory, so removing it as an empty one would fail too.
        for (const std::string& in_the_way : {tool->lst(), tool->lst() + "/kept"}) {
            ProgramCase c = failed(job, "a directory at " + in_the_way, tool->rename_code,
                                   job.lines_done + tool->rename_failure);
            c.files.erase(tool->lst());
            c.directories = {in_the_way};
            // Replaces the whole map, because the result name now belongs to a directory and has
            // no content to compare.
            c.results = {{tool->tmp(), job.result}};
            expect(*tool, c);
        }
    }
}

TEST(OutputFaults, AResultListTheUserMayNotRemoveStaysAsItWas)
{
    if (under_launcher())
        GTEST_SKIP() << launcher_runs_as_its_user;
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the result list an owner other than the user";
    // A shared directory: anyone may create files, only the owner remove them.
    for (const Tool* tool : all_tools()) {
        Job job = tool->job(small);
        ProgramCase c = failed(job, "the result list of another user", tool->rename_code,
                               job.lines_done + tool->rename_failure);
        c.limits.unprivileged = true;
        c.arrange = [](const fs::path& dir) { set_mode(dir, shared_dir); };
        // The finished result stays under the temporary name, beside the old list that could not
        // be replaced.
        c.results[tool->tmp()] = job.result;
        expect(*tool, c);
    }
}

TEST(OutputFaults, ALinkAtTheTemporaryOrResultNameIsNeverFollowed)
{
    const std::string other = "another file\r\n";
    for (const Tool* tool : all_tools()) {
        Job job = tool->job(small);
        const std::string tmp = tool->tmp();
        const std::string lst = tool->lst();
        // Each row expects the full success of the plain job and, besides, other.txt with its
        // bytes unchanged.
        auto row = [&](std::string name) {
            ProgramCase c = job.run;
            c.name = job.run.name + ": " + name;
            c.files["other.txt"] = other;
            c.results["other.txt"] = other;
            return c;
        };
        ProgramCase symlink = row("a symbolic link at the temporary list");
        symlink.arrange = [&](const fs::path& dir) { fs::create_symlink("other.txt", dir / tmp); };
        ProgramCase dangling = row("a symbolic link to a missing file");
        dangling.arrange = [&](const fs::path& dir) {
            fs::create_symlink("missing.txt", dir / tmp);
        };
        // Opening the link for writing could create its target, so the target has to be still
        // missing afterwards.
        dangling.results["missing.txt"] = std::nullopt;
        ProgramCase hard = row("a hard link at the temporary list");
        // A hard link is the same file under a second name, so truncating the temporary list in
        // place would empty other.txt as well.
        hard.arrange = [&](const fs::path& dir) {
            fs::create_hard_link(dir / "other.txt", dir / tmp);
        };
        ProgramCase left_over = row("a left-over temporary list");
        left_over.files[tmp] = "left over from a failed run";
        ProgramCase result_link = row("a symbolic link at the result list");
        // The previous list has to go first, since create_symlink fails on a name that exists.
        // Renaming onto the link replaces the link and leaves its target alone.
        result_link.files.erase(lst);
        result_link.arrange = [&](const fs::path& dir) {
            fs::create_symlink("other.txt", dir / lst);
        };
        // The arrange functions hold tmp and lst by reference, so the cases have to run before
        // this loop body ends.
        for (const ProgramCase& c : {symlink, dangling, hard, left_over, result_link})
            expect(*tool, c);
    }
}
