#include "keldrano/duplicate_removal.hpp"

#include "keldrano/messages.hpp"
#include "lib/fold_case.hpp"
#include "lib/platform.hpp"
#include "lib/text_rules.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace keldrano {

namespace {

constexpr std::uint64_t ones = 0x0101010101010101;

// Eight bytes at once with a to z made capitals; bytes above 0x7F stay as they are.
std::uint64_t fold_word(std::uint64_t x)
{
    std::uint64_t low7 = x & (0x7F * ones);
    std::uint64_t from_a = low7 + (0x80 - 'a') * ones;
    std::uint64_t past_z = low7 + (0x80 - 'z' - 1) * ones;
    std::uint64_t small_letters = from_a & ~past_z & ~x & (0x80 * ones);
    return x - (small_letters >> 2);
}

// The places in the input of the lines kept so far, in an open-addressing table of 8-byte
// slots: a slot holds 24 bits of the line's hash and its offset plus one (0 is a free slot).
// The table is made for the number of lines the input has, so that it never grows and its load
// stays below 0.8: 10 bytes an input line.
class KeptLines {
public:
    static constexpr int tag_bits = 24;
    static constexpr int offset_bits = 64 - tag_bits;
    // Offsets from here on do not fit in a slot.
    static constexpr std::uint64_t offset_limit = (std::uint64_t{1} << offset_bits) - 1;

    explicit KeptLines(std::size_t lines)
        : size_(std::max<std::size_t>(16, lines + lines / 4)),
          slots_(std::make_unique_for_overwrite<std::uint64_t[]>(size_))
    {
        // Every lookup lands on a page of its own: large pages spare most of the misses in the
        // address translation.
        listtools::platform::prefer_large_pages(slots_.get(), size_ * sizeof(std::uint64_t));
        std::fill_n(slots_.get(), size_, 0);
    }

    // Records the line at `offset` unless `same(offset)` is true for a kept line of the same
    // hash; returns whether it was recorded.
    template <class Same>
    bool add_if_new(std::uint64_t hash, std::uint64_t offset, Same&& same)
    {
        std::uint64_t tag = tag_of(hash);
        for (std::size_t k = home(hash);; k = k + 1 == size_ ? 0 : k + 1) {
            std::uint64_t& slot = slots_[k];
            if (slot == 0) {
                slot = tag << offset_bits | (offset + 1);
                return true;
            }
            if (slot >> offset_bits == tag && same((slot & offset_limit) - 1))
                return false;
        }
    }

    // Asks for the slot where the search for `hash` starts, so that it is in the cache by the
    // time the line is looked up.
    void prefetch(std::uint64_t hash) const
    {
#if defined(__GNUC__)
        __builtin_prefetch(&slots_[home(hash)]);
#else
        (void)hash;
#endif
    }

    // Asks for the start of the kept line that the search for `hash` meets first, when its tag
    // matches: the line it then is compared with, unless it was kept just now.
    void prefetch_kept(std::uint64_t hash, std::string_view raw) const
    {
#if defined(__GNUC__)
        std::uint64_t slot = slots_[home(hash)];
        if (slot != 0 && slot >> offset_bits == tag_of(hash))
            __builtin_prefetch(raw.data() + ((slot & offset_limit) - 1));
#else
        (void)hash;
        (void)raw;
#endif
    }

private:
    static std::uint64_t tag_of(std::uint64_t hash)
    {
        return hash >> offset_bits;
    }
    // The low half of the hash scaled to the table's size, so that any size serves.
    std::size_t home(std::uint64_t hash) const
    {
        return static_cast<std::size_t>(((hash & 0xFFFFFFFF) * size_) >> 32);
    }

    std::size_t size_;
    std::unique_ptr<std::uint64_t[]> slots_;
};

bool fold_equal_words(const char* a, const char* b, std::size_t n)
{
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        if (x != y && fold_word(x) != fold_word(y))
            return false;
    }
    return listtools::fold_equal({a + k, n - k}, {b + k, n - k});
}

// Whether the line kept at `at` of the raw input equals `text` followed by a line feed, a to z
// folded. The kept line's CRs do not count.
bool equals_kept(std::string_view raw, std::uint64_t at, std::string_view text)
{
    std::size_t k = static_cast<std::size_t>(at);
    // Mostly the kept line is the text itself, then its CRs and line feed.
    if (raw.size() - k > text.size() &&
        fold_equal_words(raw.data() + k, text.data(), text.size())) {
        k += text.size();
    } else {
        for (char c : text) {
            while (k < raw.size() && raw[k] == '\r')
                ++k;
            if (k == raw.size() || listtools::fold_a_z(raw[k]) != listtools::fold_a_z(c))
                return false;
            ++k;
        }
    }
    while (k < raw.size() && raw[k] == '\r')
        ++k;
    return k < raw.size() && raw[k] == '\n';
}

// One line of the raw input as a line read takes it whole: `text` without its CRs and line
// feed, at `offset` of the input.
struct Line {
    std::string_view text;
    std::uint64_t offset;
    bool ended; // it has its line feed
    std::uint64_t hash;
};

// Cuts the lines of raw input out one after another. A line mostly ends in LF or CR LF and holds
// no other CR; any other is copied without its CRs into `spare`.
class LineCutter {
public:
    explicit LineCutter(std::string_view raw) : raw_(raw) {}

    bool next(Line& line, std::string& spare)
    {
        if (pos_ == raw_.size())
            return false;
        std::size_t start = pos_;
        const char* begin = raw_.data() + start;
        const std::size_t left = raw_.size() - start;
        // One scan finds the line feed, or the CR that mostly stands just before it.
        auto at = static_cast<std::size_t>(listtools::find_lf_or_cr(begin, left) - begin);
        if (at < left && (begin[at] == '\n' || (at + 1 < left && begin[at + 1] == '\n'))) {
            line = {raw_.substr(start, at), start, true, 0};
            pos_ = start + at + (begin[at] == '\n' ? 1 : 2);
            return true;
        }
        std::size_t lf = raw_.find('\n', start);
        line.ended = lf != std::string_view::npos;
        pos_ = line.ended ? lf + 1 : raw_.size();
        spare.clear();
        listtools::append_without_crs(spare, raw_.data(), start, line.ended ? lf : raw_.size());
        // CRs behind the last line feed make no line.
        if (spare.empty() && !line.ended)
            return false;
        line.text = spare;
        line.offset = start;
        return true;
    }

private:
    std::string_view raw_;
    std::size_t pos_ = 0;
};

// Keeps the part of a mapped input that stays in the process's memory small. Every touch brings
// in a stretch of 64 KiB around it (the system maps a page's neighbours with it); once the
// stretches touched since the last release add up to the budget, all of the input is let go,
// and what is still wanted comes back from the page cache when it is touched again.
class InputInMemory {
public:
    explicit InputInMemory(listtools::RawText& input)
        : input_(input), touched_(input.bytes().size() / stretch / 64 + 1)
    {
    }

    void touch(std::size_t from, std::size_t to)
    {
        for (std::size_t k = from / stretch; k <= to / stretch; ++k) {
            std::uint64_t bit = std::uint64_t{1} << (k % 64);
            if (!(touched_[k / 64] & bit)) {
                touched_[k / 64] |= bit;
                ++count_;
            }
        }
    }

    void release_when_over_budget()
    {
        if (count_ < budget / stretch)
            return;
        input_.release();
        std::fill(touched_.begin(), touched_.end(), 0);
        count_ = 0;
    }

private:
    static constexpr std::size_t stretch = 64 * 1024;
    static constexpr std::size_t budget = 4 * 1024 * 1024;

    listtools::RawText& input_;
    std::vector<std::uint64_t> touched_;
    std::size_t count_ = 0;
};

std::size_t count_line_feeds(std::string_view raw, InputInMemory& memory)
{
    constexpr std::size_t step = 1024 * 1024;
    std::size_t count = 0;
    for (std::size_t k = 0; k < raw.size(); k += step) {
        std::string_view part = raw.substr(k, step);
        count += static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
        memory.touch(k, k + part.size());
        memory.release_when_over_budget();
    }
    return count;
}

// The bytes of the pass's input; a mapped input that fails to read ends the run as any read of
// it that fails.
listtools::RawText read_input(listtools::TextReader& in)
{
    Failure failure = frame.read_failure(in.path());
    listtools::platform::set_mapped_read_failure(failure.message, failure.code);
    return in.raw_text();
}

} // namespace

std::uint64_t folded_hash(std::string_view line)
{
    constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15;
    constexpr std::uint64_t k2 = 0xC2B2AE3D27D4EB4F;
    std::uint64_t h = line.size() * k2;
    auto mix = [&](std::uint64_t w) { h = std::rotl(h ^ (fold_word(w) * k1), 31) * k2; };
    std::size_t k = 0;
    for (; k + 8 <= line.size(); k += 8) {
        std::uint64_t w;
        std::memcpy(&w, line.data() + k, 8);
        mix(w);
    }
    if (k < line.size()) {
        std::uint64_t w = 0;
        std::memcpy(&w, line.data() + k, line.size() - k);
        mix(w);
    }
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9;
    h ^= h >> 27;
    h *= 0x94D049BB133111EB;
    return h ^ (h >> 31);
}

void remove_repeated_lines(listtools::TextReader& in, listtools::TextWriter& out, LineHash hash,
                           std::optional<std::uint64_t> lines)
{
    listtools::RawText input = read_input(in);
    std::string_view raw = input.bytes();
    // An input of a terabyte cannot be indexed; the result it would make is treated as full.
    if (raw.size() >= KeptLines::offset_limit)
        throw listtools::WriteError{};
    InputInMemory memory(input);
    const std::uint64_t line_feeds = lines ? *lines : count_line_feeds(raw, memory);
    // The table has room for that many lines only: an input that grew since it was written is
    // not taken for another.
    std::uint64_t ended_lines = 0;
    KeptLines kept(static_cast<std::size_t>(line_feeds));
    LineCutter cutter(raw);
    // Lines go through a ring: a line's slot is asked for when it is cut, the kept line its slot
    // names is asked for `ahead` lines later, and the line is looked up `ahead` lines after
    // that, so that the lookups do not wait on memory one after another.
    constexpr std::size_t ahead = 16;
    constexpr std::size_t ring_size = 2 * ahead;
    std::array<Line, ring_size> ring;
    std::array<std::string, ring_size> spares;
    std::size_t cut = 0;
    std::size_t done = 0;
    bool more = true;
    while (true) {
        if (more && (more = cutter.next(ring[cut % ring_size], spares[cut % ring_size]))) {
            Line& line = ring[cut % ring_size];
            line.hash = hash(line.text);
            kept.prefetch(line.hash);
            memory.touch(line.offset, line.offset + line.text.size());
            ++cut;
            if (cut > ahead)
                kept.prefetch_kept(ring[(cut - 1 - ahead) % ring_size].hash, raw);
            if (cut - done < ring_size)
                continue;
        }
        if (done == cut)
            break;
        const Line& line = ring[done++ % ring_size];
        // Only the last line of the data can lack a line feed, and then no line before it
        // equals it.
        if (!line.ended) {
            out.write(line.text);
            continue;
        }
        if (++ended_lines > line_feeds)
            throw listtools::ReadError{in.path()};
        auto same = [&](std::uint64_t at) {
            memory.touch(static_cast<std::size_t>(at),
                         static_cast<std::size_t>(at) + line.text.size());
            return equals_kept(raw, at, line.text);
        };
        if (kept.add_if_new(line.hash, line.offset, same))
            out.write_line(line.text);
        if (done % ahead == 0)
            memory.release_when_over_budget();
    }
}

} // namespace keldrano
