#include "keldrano/duplicate_removal.hpp"

#include "keldrano/line_cuts.hpp"
#include "keldrano/messages.hpp"
#include "keldrano/repeat_batches.hpp"
#include "lib/platform.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string>

namespace keldrano {

namespace {

std::size_t count_line_feeds(listtools::RawText& input)
{
    std::string_view raw = input.bytes();
    constexpr std::size_t step = 1024 * 1024;
    std::size_t count = 0;
    for (std::size_t k = 0; k < raw.size(); k += step) {
        std::string_view part = raw.substr(k, step);
        count += static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
        input.release(k, k + part.size());
    }
    return count;
}

// The bytes of the pass's input; a mapped input that fails to read ends the run as any read of
// it that fails.
listtools::RawText read_input(listtools::TextReader& in, listtools::TextReader::CtrlZ ctrl_z)
{
    Failure failure = frame.read_failure(in.path());
    listtools::platform::set_mapped_read_failure(failure.message, failure.code);
    return in.raw_text(ctrl_z);
}

} // namespace

std::uint64_t folded_hash(std::string_view line)
{
    constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15;
    constexpr std::uint64_t k2 = 0xC2B2AE3D27D4EB4F;
    std::uint64_t h = line.size() * k2;
    auto mix = [&](std::uint64_t w) {
        h = std::rotl(h ^ (listtools::fold_a_z_word(w) * k1), 31) * k2;
    };
    std::size_t k = 0;
    for (; k + 8 <= line.size(); k += 8) {
        std::uint64_t w;
        std::memcpy(&w, line.data() + k, 8);
        mix(w);
    }
    if (k < line.size())
        mix(listtools::low_bytes(line.data() + k, line.size() - k));
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9;
    h ^= h >> 27;
    h *= 0x94D049BB133111EB;
    return h ^ (h >> 31);
}

void remove_repeated_lines(listtools::TextReader& in, listtools::TextWriter& out, LineHash hash,
                           std::optional<std::uint64_t> lines, std::size_t least_batch,
                           listtools::TextReader::CtrlZ ctrl_z)
{
    listtools::RawText input = read_input(in, ctrl_z);
    std::string_view raw = input.bytes();
    // An input of a terabyte cannot be indexed; the result it would make is treated as full.
    if (raw.size() >= KeptLines::size_limit)
        throw listtools::WriteError{};
    const std::uint64_t line_feeds = lines ? *lines : count_line_feeds(input);
    // The table has room for that many lines only: an input that grew since it was written is
    // not taken for another.
    std::uint64_t ended_lines = 0;
    KeptLines kept(static_cast<std::size_t>(line_feeds), raw.size());
    // Each batch brings back the part of the input before it that its repeats name: with no
    // more than `batches` of them, the input is read back in proportion to its length.
    Batch batch(input, kept, hash, std::max(least_batch, raw.size() / batches));
    LineCuts cuts(raw, hash);
    // A line's slot is asked for `2 * ahead` lines before it is looked up, the kept line its slot
    // names `ahead` lines before, so that the lookups do not wait on memory one after another.
    constexpr std::size_t ahead = 16;
    std::span<const CutLine> lines_cut;
    std::size_t begin = 0, end = 0;
    std::string spare;
    while (cuts.next(lines_cut, begin, end)) {
        const std::size_t n = lines_cut.size();
        for (std::size_t k = 0; k < std::min(n, 2 * ahead); ++k)
            kept.prefetch(lines_cut[k].hash);
        for (std::size_t k = 0; k < n; ++k) {
            if (k + 2 * ahead < n)
                kept.prefetch(lines_cut[k + 2 * ahead].hash);
            if (k + ahead < n)
                kept.prefetch_kept(lines_cut[k + ahead].hash, raw, batch.begin());
            const CutLine& cut = lines_cut[k];
            const std::size_t start = begin + cut.start;
            if (batch.full(start))
                batch.finish(out, start);
            auto [text, ended] = line_text(raw, start, cut.length, spare);
            // Only the last line of the data can lack a line feed, and then no line before it
            // equals it; CRs behind the last line feed make no line.
            if (!ended) {
                if (!text.empty())
                    batch.keep(start, cut.length);
                break;
            }
            if (++ended_lines > line_feeds)
                throw listtools::ReadError{in.path()};
            const std::uint64_t line_hash =
                cut.length != CutLine::not_plain ? cut.hash : hash(text);
            auto same = [&, text = text](std::uint64_t at) { return equals_kept(raw, at, text); };
            std::uint64_t twin = 0;
            switch (kept.add_if_new(line_hash, start, batch.begin(), twin, same)) {
            case KeptLines::Found::added:
                batch.keep(start, cut.length);
                break;
            case KeptLines::Found::unchecked:
                batch.check_later(start, cut.length, twin);
                break;
            case KeptLines::Found::repeated:
                break;
            }
        }
    }
    batch.finish(out, raw.size());
    batch.close(out);
}

} // namespace keldrano
