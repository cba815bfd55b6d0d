#include "morival/workers.hpp"

#include "lib/platform.hpp"

#include <algorithm>
#include <exception>

namespace morival {

unsigned usable_cores()
{
    return listtools::platform::usable_cores();
}

unsigned threads_for_listing(std::size_t listing_bytes)
{
    constexpr std::size_t bytes_a_thread = std::size_t{1} << 20;
    return static_cast<unsigned>(
        std::min<std::size_t>(usable_cores(), 1 + listing_bytes / bytes_a_thread));
}

unsigned every_core(std::size_t)
{
    return usable_cores();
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
    std::size_t wanted = std::min<std::size_t>(most_, tasks) - std::min<std::size_t>(1, tasks);
    if (threads_.size() < wanted) {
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

} // namespace morival
