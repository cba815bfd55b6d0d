// Which runs exclude each other: those of one user for one result, however they reach its
// directory; never those of other users, nor other tools in the same directory. Runs of other
// users are run under spare user ids (with no entry in the user database), each with a /tmp of
// its own so that what it leaves there stays the test's. The runs are held by the fault shim.
#include "faults/background_run.hpp"
#include "faults/placed_job.hpp"
#include "faults/tool_jobs.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace faults;
using testing_support::TempDir;

namespace {

constexpr uid_t spare_user = 61234;
constexpr uid_t other_user = 61235;

// Runs as root with mount namespaces of their own, or as other users, need root.
std::string why_not_run()
{
    if (under_launcher())
        return "the fault shim is preloaded only into a native program";
    if (::geteuid() != 0)
        return "only root can start runs as other users and give them a /tmp of their own";
    return "";
}

// The FIFOs of a meeting where a run with a /tmp of its own, or of another user, reaches them.
struct OpenMeeting {
    TempDir dir{std::filesystem::current_path()};
    Meeting meeting{dir.path()};
    OpenMeeting() { meeting.open_to_all(); }
};

void give_to(const TempDir& dir, uid_t user)
{
    EXPECT_EQ(::chown(dir.path().c_str(), user, user), 0);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(::lchown(entry.path().c_str(), user, user), 0);
}

} // namespace

// /tmp/listtools-UID, the place of the locks of a user without a home, taken first by another
// user in each form. A user with a home does not look there: two runs still exclude each other.
// A user without one finds no place of its own: each run says so, and the one that would
// replace the other's list fails instead.
TEST(ResultLocks, AnotherUserCannotSwitchTheExclusionOffByTakingItsPlaceFirst)
{
    if (!why_not_run().empty())
        GTEST_SKIP() << why_not_run();
    enum class Squat { directory, symlink, file };
    for (uid_t victim : {uid_t{0}, spare_user}) {
        for (Squat squat : {Squat::directory, Squat::symlink, Squat::file}) {
            SCOPED_TRACE("user " + std::to_string(victim) + ", squatted by a " +
                         std::to_string(static_cast<int>(squat)));
            const Tool& tool = keldrano();
            TempDir dir;
            OpenMeeting open;
            Placed first = place(tool, 2000, "list.txt", dir);
            Placed second = place(tool, 3500, "list1.txt", dir);
            give_to(dir, victim);
            const std::string place_of_victim = "/tmp/listtools-" + std::to_string(victim);
            auto take_place = [&] {
                if (squat == Squat::directory) {
                    ::mkdir(place_of_victim.c_str(), 0777);
                } else if (squat == Squat::symlink) {
                    ::mkdir("/tmp/elsewhere", 0777);
                    ::lchown("/tmp/elsewhere", other_user, other_user);
                    ::symlink("/tmp/elsewhere", place_of_victim.c_str());
                } else {
                    ::close(::open(place_of_victim.c_str(), O_CREAT | O_WRONLY, 0666));
                }
                ::lchown(place_of_victim.c_str(), other_user, other_user);
            };
            StartOptions options{.private_tmp = true, .prepare = take_place, .uid = victim};
            options.environment = open.meeting.hold_at("check", tool.tmp());
            BackgroundRun held(tool.program(), first.args, dir.path(), options);
            open.meeting.wait_until_held();
            options.environment = open.meeting.report_lock_wait();
            BackgroundRun later(tool.program(), second.args, dir.path(), options);
            if (victim == 0) {
                open.meeting.wait_until_lock_waited();
                open.meeting.release();
                expect_success(held.wait(), first);
                expect_success(later.wait(), second);
            } else {
                second.err = tool.no_lock_notice() + second.err;
                expect_success(later.wait(), second);
                open.meeting.release();
                Ended ended = held.wait();
                EXPECT_TRUE(ended.exited_with(tool.rename_code)) << ended.status;
                EXPECT_EQ(ended.err, tool.no_lock_notice() + tool.temporary_list_replaced());
            }
            EXPECT_EQ(dir.read(tool.lst()), second.result);
            EXPECT_FALSE(dir.exists(tool.tmp()));
        }
    }
}

// A run of another user in a directory both may write holds its own lock, never the user's:
// the user's run does not wait, and the other run, whose list it would replace, fails.
TEST(ResultLocks, ALockOfAnotherUserHoldsNoRun)
{
    if (!why_not_run().empty())
        GTEST_SKIP() << why_not_run();
    for (const Tool* tool : all_tools()) {
        SCOPED_TRACE(tool->stem);
        TempDir dir;
        OpenMeeting open;
        Placed first = place(*tool, 2000, "list.txt", dir);
        Placed second = place(*tool, 3500, "list1.txt", dir);
        std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
        BackgroundRun other(tool->program(), first.args, dir.path(),
                            {.environment = open.meeting.hold_at("check", tool->tmp()),
                             .private_tmp = true,
                             .uid = spare_user});
        open.meeting.wait_until_held();
        expect_success(BackgroundRun(tool->program(), second.args, dir.path()).wait(), second);
        open.meeting.release();
        Ended ended = other.wait();
        EXPECT_TRUE(ended.exited_with(tool->rename_code)) << ended.status;
        EXPECT_EQ(ended.err, first.err + tool->temporary_list_replaced());
        EXPECT_EQ(dir.read(tool->lst()), second.result);
        EXPECT_FALSE(dir.exists(tool->tmp()));
    }
}

// The second run waits for the first however it reaches the directory and whatever its
// environment says.
TEST(ResultLocks, RunsOfOneUserExcludeEachOtherHoweverTheyReachTheDirectory)
{
    if (!why_not_run().empty())
        GTEST_SKIP() << why_not_run();
    enum class Way { without_runtime_directory, through_a_symbolic_link, other_mount_namespace };
    struct Row {
        const Tool& tool;
        Way way;
    };
    const Row rows[] = {
        {morival(), Way::without_runtime_directory},
        {vestruma(), Way::through_a_symbolic_link},
        {keldrano(), Way::other_mount_namespace},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool.stem + " " + std::to_string(static_cast<int>(row.way)));
        TempDir dir, links, runtime;
        OpenMeeting open;
        Placed first = place(row.tool, 2000, "list.txt", dir);
        Placed second = place(row.tool, 3500, "list1.txt", dir);
        StartOptions first_options{.environment = open.meeting.hold_at("rename", row.tool.tmp())};
        first_options.environment["XDG_RUNTIME_DIR"] = runtime.path().string();
        BackgroundRun held(row.tool.program(), first.args, dir.path(), first_options);
        open.meeting.wait_until_held();

        std::filesystem::path second_cwd = dir.path();
        StartOptions second_options{.environment = open.meeting.report_lock_wait(),
                                    .unset = {"XDG_RUNTIME_DIR"}};
        if (row.way == Way::through_a_symbolic_link) {
            second_cwd = links.path() / "link";
            std::filesystem::create_directory_symlink(dir.path(), second_cwd);
        } else if (row.way == Way::other_mount_namespace) {
            second_options.private_tmp = true;
        }
        BackgroundRun later(row.tool.program(), second.args, second_cwd, second_options);
        open.meeting.wait_until_lock_waited();
        open.meeting.release();
        expect_success(held.wait(), first);
        expect_success(later.wait(), second);
        EXPECT_EQ(dir.read(row.tool.lst()), second.result);
    }
}

TEST(ResultLocks, ARunThatWaitsSaysSoAfterAboutASecond)
{
    if (!why_not_run().empty())
        GTEST_SKIP() << why_not_run();
    for (const Tool* tool : all_tools()) {
        SCOPED_TRACE(tool->stem);
        TempDir dir, meeting_dir;
        Meeting meeting(meeting_dir.path());
        Placed first = place(*tool, 2000, "list.txt", dir);
        Placed second = place(*tool, 3500, "list1.txt", dir);
        BackgroundRun held(tool->program(), first.args, dir.path(),
                           {.environment = meeting.hold_at("check", tool->tmp())});
        meeting.wait_until_held();
        auto notice = meeting.report_lock_wait();
        notice["FAULT_LOCK_NOTICE"] = "1";
        BackgroundRun later(tool->program(), second.args, dir.path(), {.environment = notice});
        // Once before the notice, once as it waits on after it.
        meeting.wait_until_lock_waited();
        meeting.wait_until_lock_waited();
        meeting.release();
        expect_success(held.wait(), first);
        second.err = tool->lock_wait_notice() + second.err;
        expect_success(later.wait(), second);
    }
}

// Each tool's lock is its result's: tools in one directory, a pipeline of two of them, and a
// user's own lock on the directory never make a run wait.
TEST(ResultLocks, ToolsInOneDirectoryNeverWaitForEachOther)
{
    if (!why_not_run().empty())
        GTEST_SKIP() << why_not_run();
    TempDir dir, meeting_dir;
    Meeting meeting(meeting_dir.path());
    Placed held_job = place(morival(), 2000, "list.txt", dir);
    BackgroundRun held(morival().program(), held_job.args, dir.path(),
                       {.environment = meeting.hold_at("rename", morival().tmp())});
    meeting.wait_until_held();
    for (const Tool* tool : {&keldrano(), &vestruma()}) {
        SCOPED_TRACE(tool->stem + " beside a held morival");
        Placed job = place(*tool, 2000, tool->stem + ".txt", dir);
        expect_success(BackgroundRun(tool->program(), job.args, dir.path()).wait(), job);
    }
    meeting.release();
    expect_success(held.wait(), held_job);

    {
        SCOPED_TRACE("morival /V | keldrano /dev/stdin /m, in one directory");
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        std::vector<std::string> args = held_job.args;
        args.push_back("/V");
        BackgroundRun writer(morival().program(), args, dir.path(), {.out = ends[1]});
        BackgroundRun reader(keldrano().program(), {"/dev/fd/" + std::to_string(ends[0]), "/m"},
                             dir.path(), {.inherited = {ends[0]}});
        ::close(ends[0]);
        ::close(ends[1]);
        EXPECT_TRUE(writer.wait().exited_with(0));
        EXPECT_TRUE(reader.wait().exited_with(0));
    }
    {
        SCOPED_TRACE("flock . morival ...");
        int here = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(::flock(here, LOCK_EX), 0);
        expect_success(BackgroundRun(morival().program(), held_job.args, dir.path()).wait(),
                       held_job);
        ::close(here);
    }
}

// The lock's file system without a free inode: the user's place of locks is there, but no lock
// file can be made in it.
TEST(ResultLocks, WhereNoLockCanBeHadTheRunSaysSoAndGoesOn)
{
    if (!why_not_run().empty())
        GTEST_SKIP() << why_not_run();
    for (const Tool* tool : all_tools()) {
        SCOPED_TRACE(tool->stem);
        TempDir dir;
        Placed job = place(*tool, 2000, "list.txt", dir);
        const passwd* user = ::getpwuid(::geteuid());
        ASSERT_TRUE(user && user->pw_dir);
        const std::string home = user->pw_dir;
        auto home_without_inodes = [&] {
            ::mount("tmpfs", home.c_str(), "tmpfs", 0, "mode=0700,nr_inodes=2");
            ::mkdir((home + "/.listtools-locks").c_str(), 0700);
        };
        job.err = tool->no_lock_notice() + job.err;
        expect_success(BackgroundRun(tool->program(), job.args, dir.path(),
                                     {.private_tmp = true, .prepare = home_without_inodes})
                           .wait(),
                       job);
        EXPECT_EQ(dir.read(tool->lst()), job.result);
    }
}
