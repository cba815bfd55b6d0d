// The state of platform::guard_mapping that both platform layers keep: which mapping is guarded
// and what a failed read in it ends the process with. It is all set before the mapping's bytes
// are touched, since the handler of the fault (a signal handler on Linux) may only read it.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace listtools::platform {

struct MappingGuard {
    std::atomic<const char*> begin{nullptr};
    std::atomic<std::size_t> size{0};
    std::string message;
    int exit_code = 0;

    void set(const char* data, std::size_t n, std::string_view text, int code)
    {
        begin = nullptr;
        message.assign(text);
        exit_code = code;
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

} // namespace listtools::platform
