/*
 * Settles which lines are repeats, batch by batch, and writes the kept ones in input order.
 * finish() settles the batch before, sorts the checks of the one ending and moves its lines to the
 * waiting members. From hand() until wait() returns, those members belong to the sweep thread,
 * while the caller fills lines_ and checks_ for the next batch. close() must follow the last
 * finish(), or a batch handed to the thread may stay unwritten.
 */
#include "keldrano/repeat_batches.hpp"

#include "lib/mechanisms.hpp"

#include <algorithm>
#include <utility>

namespace keldrano {

Batch::Batch(listtools::RawText& input, KeptLines& kept, LineHash hash, std::size_t bytes)
    : input_(input), raw_(input.bytes()), kept_(kept), hash_(hash), bytes_(bytes)
{
    // With one batch, or one core, there is nothing to overlap; without a thread, each batch's
    // checks are made as it ends.
    if (!listtools::mechanisms::sweep_thread || raw_.size() <= bytes_ ||
        listtools::usable_cores() < 2)
        return;
    // A thread that cannot be started leaves sweeper_ null, and finish() then checks and writes
    // each batch itself.
    try {
        sweeper_ = std::make_unique<listtools::HelperThread>([this] { sweep(); });
    } catch (const std::exception&) {
    }
}

Batch::~Batch() = default;

void Batch::finish(listtools::TextWriter& out, std::uint64_t next)
{
    // This comes first because the steps below overwrite sorted_ and waiting_lines_, which the
    // sweep may still be using.
    settle(out);
    sort_checks();
    lines_.swap(waiting_lines_);
    waiting_end_ = next;
    waiting_ = true;
    begin_ = next;
    if (sweeper_) {
        sweep_out_ = &out;
        sweeper_->hand();
        return;
    }
    check_against_twins();
    settle(out);
}

void Batch::close(listtools::TextWriter& out)
{
    settle(out);
}

void Batch::settle(listtools::TextWriter& out)
{
    if (!waiting_)
        return;
    if (sweeper_)
        sweeper_->wait();
    waiting_ = false;
    if (sweep_failure_)
        std::rethrow_exception(std::exchange(sweep_failure_, nullptr));
    // If the sweep has written the batch, failed_ and waiting_lines_ are empty, so no line is
    // written twice.
    recheck_failed();
    write_waiting(out, spare_);
}

void Batch::write_waiting(listtools::TextWriter& out, std::string& spare)
{
    for (const Line& line : waiting_lines_) {
        if (line.lines == dropped)
            continue;
        if (is_run(line)) {
            out.write_crlf_lines(raw_.substr(line.from, line.size), line.lines);
            continue;
        }
        auto [text, ended] = line_text(raw_, line.from, line.size, spare);
        if (ended)
            out.write_line(text);
        else
            out.write(text);
    }
    waiting_lines_.clear();
    // The end is rounded down to a whole unit, since the next batch begins inside the last one:
    // 200000 becomes 196608.
    input_.release(0, waiting_end_ / release_unit * release_unit);
}

void Batch::sort_checks()
{
    // Buckets start at 64 KiB and double until they are few enough: with begin_ at 5 GiB, shift 16
    // gives 81920, so 17 is taken, giving 40960.
    int shift = 16;
    while ((begin_ >> shift) >= most_buckets)
        ++shift;
    // Counts go one slot up, so that the running sums give each bucket's start: counts 2, 0, 3
    // become starts 0, 2, 2. Twins lie before begin_, so two extra slots are enough.
    buckets_.assign(static_cast<std::size_t>(begin_ >> shift) + 2, 0);
    for (const Check& check : checks_)
        ++buckets_[static_cast<std::size_t>(check.twin >> shift) + 1];
    for (std::size_t k = 1; k < buckets_.size(); ++k)
        buckets_[k] += buckets_[k - 1];
    sorted_.resize(checks_.size());
    for (const Check& check : checks_)
        sorted_[buckets_[static_cast<std::size_t>(check.twin >> shift)]++] = check;
    checks_.clear();
}

void Batch::sweep()
{
    try {
        check_against_twins();
        // A batch whose checks all held is decided, and written here rather than where the
        // next batch is looked up; one with a check that failed waits for it to be made again.
        if (failed_.empty())
            write_waiting(*sweep_out_, sweep_spare_);
    } catch (...) {
        // An exception must not leave the thread's job; settle() throws it again on the caller's
        // side.
        sweep_failure_ = std::current_exception();
    }
}

void Batch::check_against_twins()
{
    failed_.clear();
    std::uint64_t released = 0;
    for (std::size_t k = 0; k < sorted_.size(); ++k) {
        if (k + ahead < sorted_.size()) {
            ask_for(raw_.data() + sorted_[k + ahead].twin);
            ask_for(raw_.data() + sorted_[k + ahead].from);
        }
        const Check& check = sorted_[k];
        if (check.twin >= released + release_step) {
            // With 1 MiB steps, a twin at 2500000 lets go of the input up to 2097152.
            const std::uint64_t behind = check.twin / release_step * release_step;
            input_.release(released, behind);
            released = behind;
        }
        if (!equals_kept(raw_, check.twin,
                         line_text(raw_, check.from, check.length, sweep_spare_).first))
            failed_.push_back(check.line);
    }
}

void Batch::recheck_failed()
{
    std::sort(failed_.begin(), failed_.end());
    for (std::uint32_t k : failed_) {
        Line& line = waiting_lines_[k];
        std::string_view text = text_of(line);
        std::uint64_t twin = 0;
        auto same = [&](std::uint64_t at) { return equals_kept(raw_, at, text); };
        const bool added =
            kept_.add_if_new(hash_(text), line.from, 0, twin, same) == KeptLines::Found::added;
        line.lines = added ? one_line : dropped;
    }
}

} // namespace keldrano
