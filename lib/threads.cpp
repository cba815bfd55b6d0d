/*
 * Works out how many cores the process may use and runs work on threads beside their owner's.
 * Workers::start publishes a job under the mutex; pool threads in work and the owner in wait then
 * draw task numbers from next_ through run_one until none are left and running_ is back to 0.
 * HelperThread passes one flag back and forth: hand sets busy_, and the thread clears it once the
 * job is done. Both destructors join their threads.
 */
#include "lib/threads.hpp"

#include "lib/platform.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>

namespace listtools {

unsigned usable_cores()
{
    unsigned cores = platform::affinity_cores();
    if (std::optional<unsigned> quota = cores_in_cpu_max(platform::cpu_max_text()))
        cores = std::min(cores, *quota);
    return std::max(1u, cores);
}

std::optional<unsigned> cores_in_cpu_max(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    std::size_t space = text.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    std::string_view quota_text = text.substr(0, space);
    std::string_view period_text = text.substr(space + 1);
    auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars stops at the first character that is no digit, so the end check turns down
        // "100x"; "max" fails outright and so means no quota.
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
            return std::nullopt;
        return value;
    };
    std::optional<std::uint64_t> quota = number(quota_text);
    std::optional<std::uint64_t> period = number(period_text);
    if (!quota || !period || *quota == 0 || *period == 0)
        return std::nullopt;
    // Rounds up without adding to the quota first, which could overflow: "150000 100000" gives 1 +
    // 1 = 2 cores.
    std::uint64_t cores = *quota / *period + (*quota % *period != 0);
    return static_cast<unsigned>(
        std::min<std::uint64_t>(cores, std::numeric_limits<unsigned>::max()));
}

Workers::Workers(unsigned most, Starter starter)
    : most_(std::max(1u, most)), starter_(std::move(starter))
{
}

Workers::~Workers()
{
    stop();
}

void Workers::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
}

void Workers::start(std::size_t tasks, Task task)
{
    // The owner works too, so 3 tasks with most_ at 4 need 3 - 1 = 2 threads; no tasks give 0 - 0,
    // which keeps the unsigned result from wrapping.
    std::size_t wanted = std::min<std::size_t>(most_, tasks) - std::min<std::size_t>(1, tasks);
    if (threads_.size() < wanted) {
        // With the room reserved, push_back cannot fail after a thread has started; destroying a
        // running thread unjoined would end the program.
        threads_.reserve(wanted);
        try {
            while (threads_.size() < wanted)
                threads_.push_back(starter_(
                    [this, worker = static_cast<unsigned>(threads_.size() + 1)] { work(worker); }));
        } catch (const std::exception&) {
            // No more threads now (none left, or no memory for one): those running share the
            // work, and no more are tried.
            most_ = static_cast<unsigned>(threads_.size() + 1);
        }
    }
    {
        std::lock_guard lock(mutex_);
        task_ = std::move(task);
        next_ = 0;
        tasks_ = tasks;
    }
    wake_.notify_all();
}

void Workers::wait()
{
    std::unique_lock lock(mutex_);
    while (next_ < tasks_ || running_ > 0) {
        if (next_ < tasks_)
            run_one(lock, 0);
        else
            done_.wait(lock);
    }
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Workers::work(unsigned worker)
{
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stopping_ || next_ < tasks_; });
        if (stopping_)
            return;
        run_one(lock, worker);
    }
}

void Workers::run_one(std::unique_lock<std::mutex>& lock, unsigned worker)
{
    // Entered and left with the lock held, and with a task left to draw. The task runs unlocked so
    // that others can draw theirs; task_ stays put meanwhile because wait does not return while
    // running_ is above 0.
    std::size_t k = next_++;
    ++running_;
    lock.unlock();
    std::exception_ptr failure;
    try {
        task_(k, worker);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    --running_;
    if (failure) {
        if (!failure_)
            failure_ = failure;
        next_ = tasks_;
    }
    if (next_ >= tasks_ && running_ == 0)
        done_.notify_all();
}

// thread_ is the last member declared, so the mutex and flags that run uses exist before it
// starts.
HelperThread::HelperThread(std::function<void()> job)
    : job_(std::move(job)), thread_([this] { run(); })
{
}

HelperThread::~HelperThread()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void HelperThread::hand()
{
    {
        std::lock_guard lock(mutex_);
        busy_ = true;
    }
    changed_.notify_all();
}

void HelperThread::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !busy_; });
}

void HelperThread::run()
{
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return stopping_ || busy_; });
        // A job handed before the end is still done.
        if (!busy_)
            return;
        lock.unlock();
        // Runs unlocked so that the owner can enter hand or wait meanwhile. An exception leaving
        // the job would end the program.
        job_();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace listtools
