// Threads that share the tasks of one job at a time with the thread that owns them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace morival {

// The cores this process may run on.
unsigned usable_cores();

// How many threads a run starts for a listing of `listing_bytes` bytes.
using ThreadBudget = unsigned (*)(std::size_t listing_bytes);

// One thread for each MiB of the listing, at most one a core: a small listing is indexed and
// searched faster than threads start and hand their work over.
unsigned threads_for_listing(std::size_t listing_bytes);

// Every core, whatever the listing's size.
unsigned every_core(std::size_t listing_bytes);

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

} // namespace morival
