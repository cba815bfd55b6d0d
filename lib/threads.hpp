// The threads of a run: how many cores it may use, a pool that shares the tasks of one job with
// the thread that owns it, and one thread that does one job at a time behind its owner. Where a
// thread cannot start, the work goes on with those that run.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace listtools {

// The cores this process may use: those it is pinned to, no more than its cgroup's CPU quota
// gives it time for.
unsigned usable_cores();

// The cores a cgroup's `cpu.max` ("<quota> <period>", or "max <period>") gives time for, the
// quota rounded up to whole periods; none where there is no quota or the text is no such line.
std::optional<unsigned> cores_in_cpu_max(std::string_view text);

class Workers {
public:
    // `task(k, worker)` does task k of a job; `worker` tells the threads apart: 0 is the owner,
    // the others count up from 1 and stay below `most`.
    using Task = std::function<void(std::size_t task, unsigned worker)>;

    // Starts a thread that runs `body`; throws std::system_error when it cannot, std::bad_alloc
    // when there is no memory for it.
    using Starter = std::function<std::thread(std::function<void()> body)>;

    // Up to `most` threads, the owner included. They are started as jobs need them; one that
    // cannot be started leaves its share to those that run, down to the owner alone.
    explicit Workers(unsigned most, Starter starter = start_thread);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Hands out the tasks 0 to `tasks` - 1 and returns; the previous job must have been waited for.
    void start(std::size_t tasks, Task task);

    // Takes tasks on the owner's thread until the job is done. Rethrows the first exception a
    // task threw; the tasks not yet begun are then dropped.
    void wait();

    // One job: start, then wait.
    void run(std::size_t tasks, Task task)
    {
        start(tasks, std::move(task));
        wait();
    }

    // The most threads that may work, the owner included.
    unsigned most() const { return most_; }

private:
    static std::thread start_thread(std::function<void()> body)
    {
        return std::thread(std::move(body));
    }
    void work(unsigned worker);
    void run_one(std::unique_lock<std::mutex>& lock, unsigned worker);
    void stop();

    unsigned most_;
    Starter starter_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    Task task_;
    std::size_t next_ = 0;
    std::size_t tasks_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

// A thread that does one job at a time for the thread that owns it: the owner hands it the
// job, then waits until it is done before it looks at what the job made or hands it again.
class HelperThread {
public:
    // Throws std::system_error when the thread cannot start.
    explicit HelperThread(std::function<void()> job);
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    void hand();
    void wait();

private:
    void run();

    std::function<void()> job_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace listtools
