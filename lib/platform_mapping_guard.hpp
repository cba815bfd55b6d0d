// The state that both platform layers keep for a fatal end of the process: which mapping is
// guarded and what a failed read in it ends the process with, and the partial results to remove.
// Everything is set before it is needed, since the handlers (signal handlers on Linux) may only
// read it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <stdexcept>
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

// Registered and forgotten by the run's own thread; read by a handler at any moment. The slots
// come in blocks: a block, once linked in, stays for the life of the process, so a handler can
// walk them without a lock.
class FatalEndFiles {
public:
    FatalEndFiles() = default;
    FatalEndFiles(const FatalEndFiles&) = delete;
    FatalEndFiles& operator=(const FatalEndFiles&) = delete;
    ~FatalEndFiles()
    {
        for (Block* block = first_.next; block;) {
            Block* next = block->next;
            delete block;
            block = next;
        }
    }

    // Throws std::bad_alloc when no block can be had, std::length_error for a path no system
    // call would take.
    void add(const std::string& path)
    {
        if (path.size() >= longest)
            throw std::length_error("path too long to be removed at a fatal end");
        Block* block = &first_;
        while (true) {
            for (Slot& slot : block->slots) {
                if (!slot.used) {
                    std::memcpy(slot.path.data(), path.c_str(), path.size() + 1);
                    slot.used = true;
                    return;
                }
            }
            Block* next = block->next;
            if (!next) {
                next = new Block;
                block->next = next;
            }
            block = next;
        }
    }

    void forget(const std::string& path)
    {
        for (Block* block = &first_; block; block = block->next)
            for (Slot& slot : block->slots)
                if (slot.used && path == slot.path.data())
                    slot.used = false;
    }

    template <class Remove>
    void remove_all(Remove remove) const
    {
        for (const Block* block = &first_; block; block = block->next)
            for (const Slot& slot : block->slots)
                if (slot.used)
                    remove(slot.path.data());
    }

private:
    static constexpr std::size_t slots_per_block = 4;
    static constexpr std::size_t longest = 4096;
    struct Slot {
        std::array<char, longest> path{};
        std::atomic<bool> used{false};
    };
    struct Block {
        std::array<Slot, slots_per_block> slots{};
        std::atomic<Block*> next{nullptr};
    };
    Block first_;
};

// Read by the handlers of both platforms (signal handlers on Linux, which make only
// async-signal-safe calls).
inline MappingGuard mapping_guard;
inline FatalEndFiles fatal_end_files;

} // namespace listtools::platform
