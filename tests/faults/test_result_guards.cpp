// What stands between a run and a false success: its temporary list replaced by another program,
// a directory that does not take the flush of the new entry, a reader of standard output that
// goes away, helpers that cannot start. Each run that
// must meet the test at a point is held there by the fault shim.
#include "faults/background_run.hpp"
#include "faults/placed_job.hpp"
#include "faults/tool_jobs.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace faults;
using testing_support::ProgramCase;
using testing_support::TempDir;

namespace {

const std::string skip_reason = "the fault shim is preloaded only into a native program";

std::map<std::string, std::string> with_shim(std::map<std::string, std::string> settings)
{
    settings["LD_PRELOAD"] = testing_support::program_from_environment("FAULT_SHIM");
    settings["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    return settings;
}

// The run without a fault, in a directory of its own: what the faulty run is held against.
struct Reference {
    Ended ended;
    std::string result;
};

Reference reference_run(const Tool& tool, const std::vector<std::string>& args, const Job& job)
{
    TempDir dir;
    for (const auto& [name, bytes] : job.run.files)
        dir.write(name, bytes);
    Ended ended = BackgroundRun(tool.program(), args, dir.path()).wait();
    return {ended, dir.exists(tool.lst()) ? dir.read(tool.lst()) : ""};
}

} // namespace

// Swapped in before the run looks at its temporary list, the other file stays where it is;
// swapped in between that look and the rename itself, it cannot be kept out of place, but the
// run still reports no success.
TEST(ResultGuards, ARunNeverPutsAnotherProgramsTemporaryListInPlace)
{
    if (under_launcher())
        GTEST_SKIP() << skip_reason;
    const std::string other = "written by another program\r\n";
    for (const Tool* tool : all_tools()) {
        for (const char* point : {"check", "rename"}) {
            SCOPED_TRACE(tool->stem + " swapped at the " + point);
            TempDir dir, meeting_dir;
            Meeting meeting(meeting_dir.path());
            Placed job = place(*tool, 2000, "list.txt", dir);
            BackgroundRun run(tool->program(), job.args, dir.path(),
                              {.environment = meeting.hold_at(point, tool->tmp())});
            meeting.wait_until_held();
            dir.write("other", other);
            std::filesystem::rename(dir.path() / "other", dir.path() / tool->tmp());
            meeting.release();
            Ended ended = run.wait();
            EXPECT_TRUE(ended.exited_with(tool->rename_code)) << ended.status;
            EXPECT_EQ(ended.err, job.err + tool->temporary_list_replaced());
            if (std::string(point) == "check") {
                EXPECT_EQ(dir.read(tool->tmp()), other) << "what stands there is left as it is";
                EXPECT_EQ(dir.read(tool->lst()), previous);
            } else {
                EXPECT_EQ(dir.read(tool->lst()), other);
                EXPECT_FALSE(dir.exists(tool->tmp()));
            }
        }
    }
}

TEST(ResultGuards, AFlushOfTheDirectoryThatFailsIsAWriteFailure)
{
    if (under_launcher())
        GTEST_SKIP() << skip_reason;
    for (const Tool* tool : all_tools()) {
        Job job = tool->job(2000);
        ProgramCase c =
            failed(job, "the directory flush fails", 2, job.lines_done + tool->not_on_disk());
        c.environment = with_shim({{"FAULT_DIR_FLUSH", "eio"}});
        c.results = {{tool->lst(), job.result}, {tool->tmp(), std::nullopt}};
        testing_support::expect_program_case(tool->program(), c);

        ProgramCase takes_none = job.run;
        takes_none.name += ": a directory that takes no flush";
        takes_none.environment = with_shim({{"FAULT_DIR_FLUSH", "einval"}});
        testing_support::expect_program_case(tool->program(), takes_none);
    }
}

// At the first write the reader is gone already; mid-run it goes once it has read what the run
// wrote before the point it is held at: morival's title before its line count, keldrano's before
// its duplicate removal, vestruma's echo of a parameter longer than the stream's buffer.
TEST(ResultGuards, AReaderOfStandardOutputThatGoesAwayGetsCode8AndTheListIsInPlace)
{
    if (under_launcher())
        GTEST_SKIP() << skip_reason;
    std::signal(SIGPIPE, SIG_IGN);
    struct Row {
        const Tool& tool;
        std::size_t bytes;
        std::vector<std::string> extra_args;
        std::string hold_point, hold_file;
    };
    const std::string long_text = "copy " + std::string(6000, 'x') + " ";
    const Row rows[] = {
        {morival(), 400 << 10, {}, "write", "morival.tmp"},
        {keldrano(), 400 << 10, {"/nodoubleC"}, "open", "keldrano.lst"},
        {vestruma(), 2000, {}, "write", "vestruma.tmp"},
    };
    for (const Row& row : rows) {
        for (bool mid_run : {false, true}) {
            SCOPED_TRACE(row.tool.stem + (mid_run ? " mid-run" : " at the first write"));
            TempDir dir, meeting_dir;
            Meeting meeting(meeting_dir.path());
            Job job = row.tool.job(row.bytes);
            Placed placed = place(row.tool, row.bytes, "list.txt", dir);
            placed.args.insert(placed.args.end(), row.extra_args.begin(), row.extra_args.end());
            if (&row.tool == &vestruma())
                placed.args[0] = long_text;
            Reference reference = reference_run(row.tool, placed.args, job);
            ASSERT_TRUE(reference.ended.exited_with(0)) << reference.ended.err;

            int ends[2];
            ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            if (!mid_run)
                ::close(ends[0]);
            StartOptions options{.out = ends[1]};
            if (mid_run)
                options.environment = meeting.hold_at(row.hold_point, row.hold_file);
            BackgroundRun run(row.tool.program(), placed.args, dir.path(), options);
            ::close(ends[1]);
            if (mid_run) {
                meeting.wait_until_held();
                char some[256];
                EXPECT_GT(::read(ends[0], some, sizeof some), 0);
                ::close(ends[0]);
                meeting.release();
            }
            Ended ended = run.wait();
            EXPECT_TRUE(ended.exited_with(8)) << ended.status;
            EXPECT_EQ(ended.err, reference.ended.err + row.tool.output_failure());
            EXPECT_EQ(dir.read(row.tool.lst()), reference.result);
            EXPECT_FALSE(dir.exists(row.tool.tmp()));
        }
    }
}

// The thread starts fail from the n-th on: among them morival's workers, the threads that read
// ahead, write behind and check a list read back.
TEST(ResultGuards, TheWorkGoesOnWithFewerThreadsWhereTheyCannotStart)
{
    if (under_launcher())
        GTEST_SKIP() << skip_reason;
    Job keldrano_job = keldrano().job(2 << 20);
    keldrano_job.run.args.push_back("/nodoubleC");
    keldrano_job.run.out = keldrano().start(keldrano_job.run.args) + keldrano().final_message;
    for (const auto& [tool, job] :
         {std::pair{&keldrano(), keldrano_job}, std::pair{&morival(), morival().job(2 << 20)}}) {
        Reference reference = reference_run(*tool, job.run.args, job);
        ASSERT_TRUE(reference.ended.exited_with(0));
        ProgramCase c = job.run;
        c.results[tool->lst()] = reference.result;
        for (const char* threads : {"1:eagain", "2:eagain", "3:eagain", "4:eagain", "1:bad_alloc",
                                    "2:bad_alloc", "3:bad_alloc", "4:bad_alloc", "5:bad_alloc"}) {
            c.name = tool->stem + ": thread starts fail from " + threads;
            c.environment = with_shim({{"FAULT_THREADS", threads}});
            testing_support::expect_program_case(tool->program(), c);
        }
    }
}

TEST(ResultGuards, ACopyOfAPipeInputThatCannotBeMadeNamesThatInput)
{
    if (under_launcher())
        GTEST_SKIP() << skip_reason;
    TempDir dir;
    Job job = morival().job(2000);
    for (const auto& [name, bytes] : job.run.files)
        if (name != "list.txt")
            dir.write(name, bytes);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const std::string& list = job.run.files.at("list.txt");
    ASSERT_EQ(::write(ends[1], list.data(), list.size()), static_cast<ssize_t>(list.size()));
    ::close(ends[1]);
    const std::string stream = "/dev/fd/" + std::to_string(ends[0]);
    const std::vector<std::string> args = {stream, "dir.txt"};
    BackgroundRun run(
        morival().program(), args, dir.path(),
        {.environment = {{"TMPDIR", (dir.path() / "missing").string()}}, .inherited = {ends[0]}});
    ::close(ends[0]);
    Ended ended = run.wait();
    EXPECT_TRUE(ended.exited_with(2)) << ended.status;
    EXPECT_EQ(ended.out, morival().start(args));
    EXPECT_EQ(ended.err, "\n ERROR: Cannot write temporary copy of file \"" + stream + "\"!\n");
    EXPECT_EQ(dir.read(morival().lst()), previous);
    EXPECT_FALSE(dir.exists(morival().tmp()));
}
