// The state that both platform layers keep for a fatal end of the process: which mapping is
// guarded and what a failed read in it ends the process with, and the partial results to remove.
// Everything is set before it is needed, since the handlers (signal handlers on Linux) may only
// read it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace listtools::platform {

struct MappingGuard {
    std::atomic<const char*> begin{nullptr};
    std::atomic<std::size_t> size{0};
    std::atomic<bool> failure_set{false};
    std::string message;
    int exit_code = 0;

    void set_failure(std::string_view text, int code)
    {
        failure_set = false;
        begin = nullptr;
        message.assign(text);
        exit_code = code;
        failure_set = true;
    }

    void set(const char* data, std::size_t n)
    {
        if (!failure_set)
            return;
        begin = nullptr;
        size = n;
        begin = data;
    }

    // Called before the mapping at `data` goes: no fault there is guarded any more.
    void release(const char* data)
    {
        if (begin == data)
            begin = nullptr;
    }

    bool covers(const char* at) const
    {
        const char* b = begin;
        return b && at >= b && at < b + size;
    }
};

// Registered and forgotten by the run's own thread; read by a handler at any moment.
class FatalEndFiles {
public:
    void add(const std::string& path)
    {
        if (path.size() >= longest)
            return;
        for (std::size_t k = 0; k < slot_count; ++k) {
            if (!used_[k]) {
                std::memcpy(paths_[k].data(), path.c_str(), path.size() + 1);
                used_[k] = true;
                return;
            }
        }
    }

    void forget(const std::string& path)
    {
        for (std::size_t k = 0; k < slot_count; ++k)
            if (used_[k] && path == paths_[k].data())
                used_[k] = false;
    }

    template <class Remove>
    void remove_all(Remove remove) const
    {
        for (std::size_t k = 0; k < slot_count; ++k)
            if (used_[k])
                remove(paths_[k].data());
    }

private:
    static constexpr std::size_t slot_count = 4;
    static constexpr std::size_t longest = 4096;
    std::array<std::array<char, longest>, slot_count> paths_{};
    std::array<std::atomic<bool>, slot_count> used_{};
};

// Read by the handlers of both platforms (signal handlers on Linux, which make only
// async-signal-safe calls).
inline MappingGuard mapping_guard;
inline FatalEndFiles fatal_end_files;

} // namespace listtools::platform
