// The console streams of a run: standard output for the title, usage texts, reports and the
// final message; standard error for errors, counts and progress. Console output keeps plain
// line feeds.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace listtools {

class Console {
public:
    Console(std::FILE* out, std::FILE* err, bool err_is_terminal)
        : out_(out), err_(err), err_is_terminal_(err_is_terminal)
    {
    }

    // The process's own standard output and standard error.
    static Console standard();

    void out(std::string_view text);
    // Standard output is flushed first, so that both streams keep their order on one screen.
    void err(std::string_view text);

    bool err_is_terminal() const { return err_is_terminal_; }

    // Hands what standard output holds on to the system, before work whose failure ends the
    // process at once, without the flush of a normal end.
    void flush();

    // False when anything written to standard output failed to reach it.
    [[nodiscard]] bool out_intact();

private:
    std::FILE* out_;
    std::FILE* err_;
    bool err_is_terminal_;
};

// "%*d" / "%*ld": the number right-aligned in at least `width` characters.
std::string right_aligned(long long value, int width);

} // namespace listtools
