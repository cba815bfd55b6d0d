/*
 * Runs jobs on a Workers set whose thread starter is replaced by one that gives out after a chosen
 * number, so a shortage of threads can be tested on any machine. Each job counts how often its
 * tasks ran and which worker numbers they saw, and the same set is used for several jobs in a row.
 * The remaining tests turn cgroup quota texts into core counts and check the bounds of the count
 * for this process.
 */
#include "lib/threads.hpp"

#include "lib/platform.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

using listtools::Workers;

namespace {

// Starts threads until `allowed` have started, then fails as a system out of threads does.
Workers::Starter failing_after(int allowed, std::atomic<int>& started)
{
    // The counter is captured by reference, so it must outlive the Workers that keeps this
    // function; the tests declare it first.
    return [allowed, &started](std::function<void()> body) {
        if (started >= allowed)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        // Counted after the limit check, so a refused start leaves the number unchanged.
        ++started;
        return std::thread(std::move(body));
    };
}

} // namespace

TEST(Workers, EveryTaskIsDoneOnceWhateverThreadsCanBeStarted)
{
    // The expected number of threads is the smallest of most - 1, allowed and tasks - 1, but not
    // below 0: the owner works too, so 3 tasks need 2 more threads even when 8 are permitted.
    struct Case {
        unsigned most;
        int allowed; // threads that can be started besides the owner
        std::size_t tasks;
        int started; // threads that were started
    };
    // clang-format off
    const Case cases[] = {
        {8, 100, 1000, 7},
        {8, 0,   1000, 0},
        {8, 3,   1000, 3},
        {1, 100, 1000, 0},
        {8, 100, 3,    2},
        {8, 100, 0,    0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.most) + " threads, " + std::to_string(c.allowed) +
                     " can start, " + std::to_string(c.tasks) + " tasks");
        std::atomic<int> started{0};
        Workers workers(c.most, failing_after(c.allowed, started));
        // Three jobs share one set, and the count checked after them shows that later jobs reuse
        // the threads instead of starting new ones.
        for (int job = 0; job < 3; ++job) {
            std::vector<std::atomic<int>> done(c.tasks);
            std::atomic<int> strangers{0}; // workers that name no thread of the set
            workers.run(c.tasks, [&](std::size_t task, unsigned worker) {
                ++done[task];
                // Numbers from 0 up to the count of started threads are valid, as the owner takes
                // one of them: with 3 started, 3 is accepted and 4 is not.
                if (worker > static_cast<unsigned>(started))
                    ++strangers;
            });
            // Read without waiting, so run() must not return before its last task has ended.
            for (std::size_t k = 0; k < c.tasks; ++k)
                ASSERT_EQ(done[k], 1) << "task " << k;
            EXPECT_EQ(strangers, 0);
        }
        EXPECT_EQ(started, c.started);
    }
}

TEST(Workers, AFailingTaskEndsTheJobWithItsException)
{
    std::atomic<int> started{0};
    Workers workers(4, failing_after(100, started));
    EXPECT_THROW(workers.run(100,
                             [](std::size_t task, unsigned) {
                                 // Thrown on whichever thread has the task, yet the exception must
                                 // come out of run() in the caller.
                                 if (task == 17)
                                     throw std::bad_alloc();
                             }),
                 std::bad_alloc);
    // The threads take the next job as before.
    std::atomic<int> done{0};
    workers.run(50, [&](std::size_t, unsigned) { ++done; });
    EXPECT_EQ(done, 50);
}

TEST(UsableCores, ACgroupQuotaGivesTheCoresItHasTimeFor)
{
    // Pairs a quota text, quota then period, with its cores, rounded up: 150000 over 100000 is 1.5
    // and gives 2. No value means no limit could be read from the text. A number beyond 64 bits
    // counts as unreadable, while the largest 64-bit quota is capped at 4294967295, the most an
    // unsigned holds.
    struct Case {
        const char* cpu_max;
        std::optional<unsigned> cores;
    };
    // clang-format off
    const Case cases[] = {
        {"max 100000\n",         std::nullopt},
        {"200000 100000\n",      2},
        {"150000 100000\n",      2},  // a part of a period is a core more
        {"50000 100000\n",       1},
        {"1000 100000",           1},
        {"1500000 100000\n",     15},
        {"100000 100000 \n",     1},
        {"",                      std::nullopt},
        {"\n",                   std::nullopt},
        {"200000\n",             std::nullopt},
        {"0 100000\n",           std::nullopt},
        {"200000 0\n",           std::nullopt},
        {"-200000 100000\n",     std::nullopt},
        {"2e5 100000\n",         std::nullopt},
        {"200000  100000\n",     std::nullopt},
        {"99999999999999999999 1", std::nullopt},
        {"18446744073709551615 1", 4294967295u},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(listtools::cores_in_cpu_max(c.cpu_max), c.cores) << '"' << c.cpu_max << '"';
}

TEST(UsableCores, AtLeastOneAndNoMoreThanThoseThisProcessIsPinnedTo)
{
    unsigned cores = listtools::usable_cores();
    EXPECT_GE(cores, 1u);
    // A quota can lower the count below the cores the process is pinned to but never raise it
    // above them.
    EXPECT_LE(cores, listtools::platform::affinity_cores());
}
