// Runs side by side, interrupted, short of memory, started without standard streams, or fed
// through pipes and FIFOs. Each run that must meet the test at a point is held there by the
// fault shim, so every overlap is certain, never a matter of timing.
#include "faults/background_run.hpp"
#include "faults/placed_job.hpp"
#include "faults/tool_jobs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace faults;
using testing_support::TempDir;

namespace {

const std::string skip_reason = "the fault shim is preloaded only into a native program";

} // namespace

// The first run is stopped at its rename, when its temporary list is whole but not yet in place.
// Later runs are started one by one against it, and only after each is seen waiting is the first
// let go, so a later run that skipped the wait would show in the files read in between.
TEST(OverlappingRuns, ALaterRunWaitsForTheFirstThenDoesItsOwnCompleteRun)
{
    if (under_launcher())
        GTEST_SKIP() << skip_reason;
    for (const Tool* tool : all_tools()) {
        for (int later_count : {1, 2}) {
            SCOPED_TRACE(tool->stem + " with " + std::to_string(later_count) + " later runs");
            TempDir dir, meeting_dir;
            // The meeting gets a directory apart from the run's, so nothing it needs mixes with
            // the files the tool reads and writes.
            Meeting meeting(meeting_dir.path());
            Placed first = place(*tool, 2000, "list.txt", dir);
            BackgroundRun held(tool->program(), first.args, dir.path(),
                               {.environment = meeting.hold_at("rename", tool->tmp())});
            meeting.wait_until_held();
            EXPECT_EQ(dir.read(tool->tmp()), first.result);
            EXPECT_EQ(dir.read(tool->lst()), previous)
                << "until the new list takes its place in one step, the old one stays";

            std::vector<Placed> later;
            std::vector<std::unique_ptr<BackgroundRun>> later_runs;
            for (int k = 1; k <= later_count; ++k) {
                // For k = 1 and 2 the sizes are 3500 and 5000 against 2000 for the first run, so
                // each list can be told from the others. Each job also has an input name of its
                // own, so placing it does not overwrite the input of a run still waiting.
                later.push_back(
                    place(*tool, 2000 + 1500 * k, "list" + std::to_string(k) + ".txt", dir));
                // Held by pointer, so that growth of the vector moves only pointers and never a
                // run in progress.
                later_runs.push_back(std::make_unique<BackgroundRun>(
                    tool->program(), later.back().args, dir.path(),
                    StartOptions{.environment = meeting.report_lock_wait()}));
                // Waited for inside the loop: once it ends, every later run is known to be waiting
                // while the first is still held.
                meeting.wait_until_lock_waited();
            }
            EXPECT_EQ(dir.read(tool->tmp()), first.result)
                << "a waiting run leaves the temporary list of the first alone";

            meeting.release();
            expect_success(held.wait(), first);
            for (std::size_t k = 0; k < later.size(); ++k)
                expect_success(later_runs[k]->wait(), later[k]);
            // With two later runs, which of them gets its turn last is not fixed, so either result
            // is accepted. The first run's result is not among them, as it must have been replaced
            // by then.
            std::string result = dir.read(tool->lst());
            EXPECT_TRUE(std::any_of(later.begin(), later.end(), [&](const Placed& p) {
                return p.result == result;
            })) << "the result list is the whole result of the run that ended last";
            EXPECT_FALSE(dir.exists(tool->tmp()));
        }
    }
}

// The run is held at a write to its temporary list and never released: the signal has to end it
// from there. The result list must still be the one that stood before the run.
TEST(OverlappingRuns, ASignalRemovesThePartialListAndEndsTheRunAsTheSignalWould)
{
    if (under_launcher())
        GTEST_SKIP() << skip_reason;
    for (const Tool* tool : all_tools()) {
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGXCPU}) {
            SCOPED_TRACE(tool->stem + " " + strsignal(signal_number));
            TempDir dir, meeting_dir;
            Meeting meeting(meeting_dir.path());
            Placed job = place(*tool, 3 << 20, "list.txt", dir);
            BackgroundRun run(tool->program(), job.args, dir.path(),
                              {.environment = meeting.hold_at("write", tool->tmp())});
            meeting.wait_until_held();
            // Without this check, the later one that the file is gone would also pass for a run
            // that had never made it.
            ASSERT_TRUE(dir.exists(tool->tmp()));
            run.signal(signal_number);
            Ended ended = run.wait();
            // Death by the signal itself is asked for, not an exit code, so a run that cleans up
            // and then exits normally fails here.
            EXPECT_TRUE(ended.killed_by(signal_number)) << ended.status;
            EXPECT_FALSE(dir.exists(tool->tmp()));
            EXPECT_EQ(dir.read(tool->lst()), previous);
        }
    }
}

// Between the passes another program swaps keldrano.lst for a file of its own, puts a FIFO
// (never waited on) or a directory under its name, changes its bytes in place, or removes it.
TEST(OverlappingRuns, KeldranoReadsOnlyTheListItsPassBeforeWrote)
{
    if (under_launcher())
        GTEST_SKIP() << skip_reason;
    const std::string swapped_in = "not written by this run\r\n";
    // The trace prints these as numbers, from kept = 0 through swapped = 1 to removed = 6, so a
    // new value in the middle shifts what a failure message shows.
    enum class Change { kept, swapped, fifo, directory, emptied, byte_changed, removed };
    // One change and the exit code and error text it must lead to. The kept row is the control:
    // held at the same point but with nothing changed, the run must succeed, so the failures of
    // the other rows come from the change and not from the hold.
    struct Row {
        const char* option;
        Change change;
        int code;
        std::string err;
    };
    const std::string cannot_read = "  ERROR: Cannot read file \"keldrano.lst\"!\n";
    // clang-format off
    const Row rows[] = {
        {"/nodoubleC", Change::swapped, 6, cannot_read},
        {"/reverse", Change::swapped, 6, cannot_read},
        {"/nodoubleC", Change::kept, 0, ""},
        {"/nodoubleC", Change::fifo, 6, cannot_read},
        {"/reverse", Change::fifo, 6, cannot_read},
        {"/nodoubleC", Change::directory, 6, cannot_read},
        {"/nodoubleC", Change::emptied, 6, cannot_read},
        {"/reverse", Change::byte_changed, 6, cannot_read},
        {"/nodoubleC", Change::byte_changed, 6, cannot_read},
        {"/reverse", Change::removed, 3, "  ERROR: File \"keldrano.lst\" not found! \n"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.option) + " " + std::to_string(static_cast<int>(row.change)));
        TempDir dir, meeting_dir;
        Meeting meeting(meeting_dir.path());
        dir.write("list.txt", "b\nA\na\n");
        const std::vector<std::string> args = {"list.txt", row.option};
        // At this point the earlier pass has already put its list in place, and the run is about
        // to open it again. The changes below rely on the file being there.
        BackgroundRun run(keldrano().program(), args, dir.path(),
                          {.environment = meeting.hold_at("open", keldrano().lst())});
        meeting.wait_until_held();
        const std::filesystem::path lst = dir.path() / keldrano().lst();
        if (row.change == Change::swapped) {
            // Written under another name and then renamed over the list, so the name leads to a
            // different file while the bytes of the one the run wrote are untouched.
            dir.write("other.txt", swapped_in);
            std::filesystem::rename(dir.path() / "other.txt", lst);
        } else if (row.change == Change::fifo) {
            std::filesystem::remove(lst);
            // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
            // A run that opened it that way would hang instead of ending with code 6.
            ASSERT_EQ(::mkfifo(lst.c_str(), 0600), 0);
        } else if (row.change == Change::directory) {
            std::filesystem::remove(lst);
            std::filesystem::create_directory(lst);
        } else if (row.change == Change::emptied) {
            std::filesystem::resize_file(lst, 0);
        } else if (row.change == Change::byte_changed) {
            // Opened without truncation and written at offset 0, so it stays the same file with
            // the same length. Neither a look at the name nor one at the size can tell this
            // change.
            int fd = ::open(lst.c_str(), O_WRONLY | O_CLOEXEC);
            EXPECT_EQ(::pwrite(fd, "B", 1, 0), 1);
            ::close(fd);
        } else if (row.change == Change::removed) {
            std::filesystem::remove(lst);
        }
        meeting.release();
        Ended ended = run.wait();
        EXPECT_TRUE(ended.exited_with(row.code)) << ended.status;
        EXPECT_EQ(ended.err, row.err);
        // Failing is not enough: the other program's file must also come through unchanged.
        if (row.change == Change::swapped) {
            EXPECT_EQ(dir.read(keldrano().lst()), swapped_in);
        }
        EXPECT_FALSE(dir.exists(keldrano().tmp()));
    }
}

TEST(OverlappingRuns, ARunShortOfMemoryEndsThroughTheFrame)
{
    if (!why_memory_is_not_measured().empty())
        GTEST_SKIP() << why_memory_is_not_measured();
    struct Row {
        const Tool& tool;
        std::size_t bytes;
        std::vector<std::string> extra_args;
        long headroom;
        // The line edit pass ended before memory ran out: its result list stays in place.
        bool first_pass_kept = false;
    };
    // clang-format off
    const Row rows[] = {
        {morival(), 1000, {}, 64 << 10},
        {keldrano(), 1000, {}, 64 << 10},
        {keldrano(), 8 << 20, {"/nodoubleC"}, 8 << 20, true},
        {vestruma(), 1000, {}, 64 << 10},
    };
    // clang-format on
    for (const Row& row : rows) {
        Job job = row.tool.job(row.bytes);
        // The extra arguments go in before start() is called, because the expected opening output
        // is made from the full argument list.
        job.run.args.insert(job.run.args.end(), row.extra_args.begin(), row.extra_args.end());
        job.out_failed = row.tool.start(job.run.args);
        ProgramCase c = failed(job, "short of memory", 9,
                               "\n" + row.tool.indent + "ERROR: Not enough memory!\n");
        c.environment = {{"LD_PRELOAD", testing_support::program_from_environment("FAULT_SHIM")},
                         {"FAULT_MEMORY_HEADROOM", std::to_string(row.headroom)}};
        // Only the row with 8 MiB of input and /nodoubleC gets this: its first pass has put a list
        // in place before the second runs out, so that list is expected as the result.
        if (row.first_pass_kept)
            c.results[row.tool.lst()] = job.result;
        testing_support::expect_program_case(row.tool.program(), c);
    }
}

// /dev/zero never ends, so the copy can stop only at the limit of 1 << 20 = 1048576 bytes. The run
// must report that as a failed write with its own message; by default, passing the limit would
// kill it with SIGXFSZ.
TEST(OverlappingRuns, AnEndlessListingIsCopiedUntilTheFileSizeLimit)
{
    if (!testing_support::runs_natively())
        GTEST_SKIP() << "a file-size limit reaches only a native program";
    Job job = morival().job(1000);
    job.run.args = {"list.txt", "/dev/zero"};
    job.out_failed = morival().start(job.run.args);
    ProgramCase c = failed(job, "/dev/zero as the listing", 2,
                           "\n ERROR: Cannot write temporary copy of file \"/dev/zero\"!\n");
    c.limits.file_size_limit = 1 << 20;
    testing_support::expect_program_case(morival().program(), c);
}

// With descriptors 0 to 2 closed, the next files opened would take those numbers, and text meant
// for standard output could land in the result list. Comparing the whole list shows any such stray
// text.
TEST(OverlappingRuns, ARunStartedWithoutStandardStreamsKeepsThemOutOfItsFiles)
{
    if (under_launcher())
        GTEST_SKIP() << skip_reason;
    for (const Tool* tool : all_tools()) {
        SCOPED_TRACE(tool->stem);
        TempDir dir;
        Placed job = place(*tool, 2000, "list.txt", dir);
        BackgroundRun run(tool->program(), job.args, dir.path(), {.streams_closed = true});
        EXPECT_TRUE(run.wait().exited_with(0));
        EXPECT_EQ(dir.read(tool->lst()), job.result);
        EXPECT_FALSE(dir.exists(tool->tmp()));
    }
}

TEST(OverlappingRuns, PipesAndFifosAreReadLikeRegularFiles)
{
    if (under_launcher())
        GTEST_SKIP() << skip_reason;
    enum class Kind { fifo, pipe };
    struct Row {
        const Tool& tool;
        std::string input; // the job's file that comes through the stream
        Kind kind;
    };
    // clang-format off
    const Row rows[] = {
        {morival(), "list.txt", Kind::fifo},
        {morival(), "list.txt", Kind::pipe},
        {morival(), "dir.txt", Kind::fifo},
        {morival(), "dir.txt", Kind::pipe},
        {keldrano(), "list.txt", Kind::fifo},
        {keldrano(), "list.txt", Kind::pipe},
        {vestruma(), "list.txt", Kind::fifo},
        {vestruma(), "list.txt", Kind::pipe},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool.stem + " " + row.input +
                     (row.kind == Kind::fifo ? " through a FIFO" : " through a pipe"));
        TempDir dir;
        // 300 << 10 is 307200 bytes, more than a pipe holds by default on Linux (65536), so the
        // data cannot be put in beforehand: it has to be written while the run reads.
        Job job = row.tool.job(300 << 10);
        // The streamed file is left out of the directory, so a run cannot succeed by finding it
        // under its usual name.
        for (const auto& [name, bytes] : job.run.files)
            if (name != row.input)
                dir.write(name, bytes);
        const std::string data = job.run.files.at(row.input);
        std::string stream_name;
        int pipe_ends[2] = {-1, -1};
        if (row.kind == Kind::fifo) {
            stream_name = "input.fifo";
            ASSERT_EQ(::mkfifo((dir.path() / stream_name).c_str(), 0600), 0);
        } else {
            // Close-on-exec keeps the write end out of the started program. If it held a copy, it
            // would never see the end of its own input.
            ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
            stream_name = "/dev/fd/" + std::to_string(pipe_ends[0]);
        }
        std::vector<std::string> args = job.run.args;
        std::replace(args.begin(), args.end(), row.input, stream_name);
        StartOptions options;
        // The read end is close-on-exec too, so it has to be named here to stay open in the run
        // under the number that /dev/fd refers to.
        if (row.kind == Kind::pipe)
            options.inherited = {pipe_ends[0]};
        BackgroundRun run(row.tool.program(), args, dir.path(), options);
        // A thread of its own, since opening the FIFO blocks until the run opens the other end,
        // and writes block while the stream is full.
        std::thread writer([&] {
            int fd = row.kind == Kind::fifo
                         ? ::open((dir.path() / stream_name).c_str(), O_WRONLY | O_CLOEXEC)
                         : pipe_ends[1];
            // A write may take only part of the data, so it goes on from the count done so far and
            // stops at an error. Closing the descriptor afterwards is what gives the run its end
            // of input.
            for (std::size_t done = 0; fd >= 0 && done < data.size();) {
                ssize_t put = ::write(fd, data.data() + done, data.size() - done);
                if (put <= 0)
                    break;
                done += static_cast<std::size_t>(put);
            }
            ::close(fd);
        });
        // Closed only after the start, because the run inherits it from here.
        if (row.kind == Kind::pipe)
            ::close(pipe_ends[0]);
        Ended ended = run.wait();
        // The thread uses this iteration's locals by reference, and destroying it unjoined would
        // end the test program.
        writer.join();
        EXPECT_TRUE(ended.exited_with(0)) << ended.status << ended.err;
        // Built from the changed arguments, because the output is expected to go with the stream's
        // name and not with the file name in the job.
        EXPECT_EQ(ended.out, row.tool.start(args) + row.tool.final_message);
        EXPECT_EQ(ended.err, job.run.err);
        EXPECT_EQ(dir.read(row.tool.lst()), job.result);
        EXPECT_FALSE(dir.exists(row.tool.tmp()));
    }
}
