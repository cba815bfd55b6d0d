#pragma once

#include "keldrano/duplicate_removal.hpp"
#include "keldrano/line_cuts.hpp"
#include "lib/raw_text.hpp"
#include "lib/text_writer.hpp"
#include "lib/threads.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace keldrano {

// An input is decided in this many batches at the most.
constexpr std::size_t batches = 32;

// The lines of a stretch of the input, decided together and written at its end. A line whose
// hash names a kept line from before the stretch is taken for a repeat until the end, when
// those checks are made in the order of the kept lines' places: each part of the input before
// the stretch is brought back into memory once a stretch, however many lines repeat from it,
// and let go behind the checks. A check that fails (two lines of one tag) is made again in
// full, in the order of the lines, before anything is written. The checks of a stretch are made
// on a thread of their own while the lines of the next one are looked up, and the stretch is
// written once they are done; it stays in memory until then. A line of the next stretch that
// equals one whose check fails meets, in the table, the same kept line from before both first,
// so it too is checked at its stretch's end, by which time the line it repeats is recorded: the
// overlap decides every line as the stretches one after another would. A stretch whose checks
// all hold is written by the sweep's thread too, so that the lookups never wait on the writer.
class Batch {
public:
    Batch(listtools::RawText& input, KeptLines& kept, LineHash hash, std::size_t bytes);
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch();

    // Kept lines from here on are compared at once.
    std::uint64_t begin() const { return begin_; }

    bool full(std::uint64_t at) const
    {
        return at - begin_ >= bytes_ || lines_.size() == most_lines;
    }

    void keep(std::uint64_t at, std::uint32_t length)
    {
        if (length != CutLine::not_plain && (length & CutLine::ends_in_crlf)) {
            const std::uint32_t size = (length & ~CutLine::ends_in_crlf) + 2;
            if (!lines_.empty() && is_run(lines_.back()) &&
                lines_.back().from + lines_.back().size == at && lines_.back().size < longest_run) {
                lines_.back().size += size;
                ++lines_.back().lines;
            } else {
                lines_.push_back({at, size, 1});
            }
            return;
        }
        lines_.push_back({at, length, one_line});
    }

    // The line at `at` is a repeat if it equals the kept line at `twin`, which lies before
    // the batch.
    void check_later(std::uint64_t at, std::uint32_t length, std::uint64_t twin)
    {
        checks_.push_back({twin, at, length, static_cast<std::uint32_t>(lines_.size())});
        lines_.push_back({at, length, dropped});
    }

    // Ends the batch, whose checks are then made while the next one, from `next`, is looked
    // up; writes and lets go of the batch before it. Without the sweep's thread, the batch is
    // checked and written at once.
    void finish(listtools::TextWriter& out, std::uint64_t next);

    // Writes the last batch once its checks are made.
    void close(listtools::TextWriter& out);

private:
    // Kept lines in CR LF are written as they stand in the input, a run of them at once.
    static constexpr std::uint32_t longest_run = 256 * 1024;
    // The input is let go in multiples of this; the checks let it go behind them a step at a
    // time. Each release interrupts the threads running beside the checks (their address
    // translation is flushed), so the steps are large.
    static constexpr std::uint64_t release_unit = 64 * 1024;
    static constexpr std::uint64_t release_step = 1024 * 1024;
    // The checks made this many ahead are asked for first, so that they do not wait on memory
    // one after another.
    static constexpr std::size_t ahead = 16;
    static constexpr std::uint64_t most_buckets = 64 * 1024;

    // A run of `lines` kept lines in CR LF, `size` bytes; or one line, kept or dropped, whose
    // `size` is its length as `CutLine::length` gives it.
    struct Line {
        std::uint64_t from;
        std::uint32_t size;
        std::uint32_t lines;
    };
    static constexpr std::uint32_t one_line = 0;
    static constexpr std::uint32_t dropped = UINT32_MAX;
    // A line to compare with the kept line at `twin`: where it is, its length as
    // `CutLine::length` gives it, and its place among the batch's lines.
    struct Check {
        std::uint64_t twin;
        std::uint64_t from;
        std::uint32_t length;
        std::uint32_t line;
    };
    static constexpr std::size_t most_lines = UINT32_MAX;

    static bool is_run(const Line& line) { return line.lines != one_line && line.lines != dropped; }

    std::string_view text_of(const Line& line)
    {
        return line_text(raw_, line.from, line.size, spare_).first;
    }

    // The checks in the order of their twins' places, near enough: by the stretch of the
    // input each twin lies in, of which there are no more than `most_buckets`.
    void sort_checks();

    // The job of the sweep's thread.
    void sweep();
    void check_against_twins();

    // Waits for the checks of the batch ended last, rechecks those that failed and writes it,
    // unless the sweep wrote it.
    void settle(listtools::TextWriter& out);
    void recheck_failed();
    // Writes the lines of the batch ended last and lets go of the input before its end.
    void write_waiting(listtools::TextWriter& out, std::string& spare);

    listtools::RawText& input_;
    std::string_view raw_;
    KeptLines& kept_;
    LineHash hash_;
    std::size_t bytes_;
    std::uint64_t begin_ = 0;
    std::vector<Line> lines_;
    std::vector<Check> checks_;
    std::vector<std::size_t> buckets_;
    std::string spare_;
    // The batch ended last, until it is written: its lines, its checks in sweep order, the
    // checks that failed, and where it ends.
    bool waiting_ = false;
    std::vector<Line> waiting_lines_;
    std::vector<Check> sorted_;
    std::vector<std::uint32_t> failed_;
    std::uint64_t waiting_end_ = 0;
    listtools::TextWriter* sweep_out_ = nullptr;
    std::string sweep_spare_;
    std::exception_ptr sweep_failure_;
    // Last, so that it stops before what its job uses goes.
    std::unique_ptr<listtools::HelperThread> sweeper_;
};

} // namespace keldrano
