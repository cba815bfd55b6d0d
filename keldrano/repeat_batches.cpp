#include "keldrano/repeat_batches.hpp"

#include <algorithm>

namespace keldrano {

void Batch::finish(listtools::TextWriter& out, std::uint64_t next)
{
    check_against_twins();
    recheck_failed();
    for (const Line& line : lines_) {
        if (line.lines == dropped)
            continue;
        if (is_run(line)) {
            out.write_crlf_lines(raw_.substr(line.from, line.size), line.lines);
            continue;
        }
        auto [text, ended] = line_text(raw_, line.from, line.size, spare_);
        if (ended)
            out.write_line(text);
        else
            out.write(text);
    }
    lines_.clear();
    input_.release(0, next / release_unit * release_unit);
    begin_ = next;
}

void Batch::sort_checks()
{
    int shift = 16;
    while ((begin_ >> shift) >= most_buckets)
        ++shift;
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

void Batch::check_against_twins()
{
    sort_checks();
    failed_.clear();
    std::uint64_t released = 0;
    for (std::size_t k = 0; k < sorted_.size(); ++k) {
        if (k + ahead < sorted_.size()) {
            ask_for(raw_.data() + sorted_[k + ahead].twin);
            ask_for(raw_.data() + sorted_[k + ahead].from);
        }
        const Check& check = sorted_[k];
        if (check.twin >= released + release_step) {
            const std::uint64_t behind = check.twin / release_step * release_step;
            input_.release(released, behind);
            released = behind;
        }
        if (!equals_kept(raw_, check.twin, line_text(raw_, check.from, check.length, spare_).first))
            failed_.push_back(check.line);
    }
}

void Batch::recheck_failed()
{
    std::sort(failed_.begin(), failed_.end());
    for (std::uint32_t k : failed_) {
        Line& line = lines_[k];
        std::string_view text = text_of(line);
        std::uint64_t twin = 0;
        auto same = [&](std::uint64_t at) { return equals_kept(raw_, at, text); };
        const bool added =
            kept_.add_if_new(hash_(text), line.from, 0, twin, same) == KeptLines::Found::added;
        line.lines = added ? one_line : dropped;
    }
}

} // namespace keldrano
