#include "keldrano/duplicate_removal.hpp"

#include "keldrano/messages.hpp"
#include "lib/byte_scan.hpp"
#include "lib/platform.hpp"
#include "lib/text_rules.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <thread>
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

// The places in the input of the lines kept so far, in an open-addressing table of 6-byte
// slots: a slot holds the line's offset plus one (0 is a free slot) in as many low bits as the
// input's size needs, and the top bits of the line's hash in the bits above, at least 8. The
// table is made for the number of lines the input has, so that it never grows and its load
// stays below 0.8: 7.5 bytes an input line.
class KeptLines {
public:
    static constexpr int slot_bytes = 6;
    static constexpr int slot_bits = 8 * slot_bytes;
    static constexpr int least_tag_bits = 8;
    // Inputs from this size on leave too few bits for a tag.
    static constexpr std::uint64_t size_limit = std::uint64_t{1} << (slot_bits - least_tag_bits);

    // The slots come zeroed from the system, untouched until the first lookup.
    KeptLines(std::size_t lines, std::uint64_t input_size)
        : size_(std::max<std::size_t>(16, lines + lines / 4)),
          offset_bits_(static_cast<int>(std::bit_width(input_size))),
          // A slot is read as the 8 bytes it starts; the last one reads 2 bytes past the table.
          slots_(static_cast<unsigned char*>(std::calloc(size_ * slot_bytes + 2, 1)))
    {
        static_assert(std::endian::native == std::endian::little, "slots are little-endian");
        if (!slots_)
            throw std::bad_alloc{};
        // Every lookup lands on a page of its own: large pages spare most of the misses in the
        // address translation.
        listtools::platform::prefer_large_pages(slots_.get(), size_ * slot_bytes);
    }

    // Records the line at `offset` unless `same(offset)` is true for a kept line of the same
    // hash; returns whether it was recorded.
    template <class Same>
    bool add_if_new(std::uint64_t hash, std::uint64_t offset, Same&& same)
    {
        const std::uint64_t tag = tag_of(hash);
        for (std::size_t k = home(hash);; k = k + 1 == size_ ? 0 : k + 1) {
            const std::uint64_t slot = slot_at(k);
            if (slot == 0) {
                const std::uint64_t filled = tag << offset_bits_ | (offset + 1);
                std::memcpy(&slots_[k * slot_bytes], &filled, slot_bytes);
                return true;
            }
            if (slot >> offset_bits_ == tag && same(offset_of(slot)))
                return false;
        }
    }

    // Asks for the slot where the search for `hash` starts, so that it is in the cache by the
    // time the line is looked up.
    void prefetch(std::uint64_t hash) const
    {
#if defined(__GNUC__)
        __builtin_prefetch(&slots_[home(hash) * slot_bytes]);
#else
        (void)hash;
#endif
    }

    // Asks for the start of the kept line that the search for `hash` meets first, when its tag
    // matches: the line it then is compared with, unless it was kept just now.
    void prefetch_kept(std::uint64_t hash, std::string_view raw) const
    {
#if defined(__GNUC__)
        const std::uint64_t slot = slot_at(home(hash));
        if (slot != 0 && slot >> offset_bits_ == tag_of(hash))
            __builtin_prefetch(raw.data() + offset_of(slot));
#else
        (void)hash;
        (void)raw;
#endif
    }

private:
    std::uint64_t slot_at(std::size_t k) const
    {
        std::uint64_t word;
        std::memcpy(&word, &slots_[k * slot_bytes], sizeof word);
        return word & ((std::uint64_t{1} << slot_bits) - 1);
    }
    std::uint64_t offset_of(std::uint64_t slot) const
    {
        return (slot & ((std::uint64_t{1} << offset_bits_) - 1)) - 1;
    }
    std::uint64_t tag_of(std::uint64_t hash) const
    {
        return hash >> (64 - slot_bits + offset_bits_);
    }
    // The low half of the hash scaled to the table's size, so that any size serves.
    std::size_t home(std::uint64_t hash) const
    {
        return static_cast<std::size_t>(((hash & 0xFFFFFFFF) * size_) >> 32);
    }

    struct Free {
        void operator()(unsigned char* slots) const { std::free(slots); }
    };

    std::size_t size_;
    int offset_bits_;
    std::unique_ptr<unsigned char[], Free> slots_;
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

// One line of the raw input as a cutter finds it, `start` bytes into its stretch. A plain line
// ends in LF or CR LF and holds no other CR: its text is the `length` bytes at its start. Any
// other line is cut again where it is used, since its text is its bytes without their CRs.
struct CutLine {
    static constexpr std::uint32_t not_plain = UINT32_MAX;
    static constexpr std::uint32_t ends_in_crlf = std::uint32_t{1} << 31;

    std::uint64_t hash;
    std::uint32_t start;
    std::uint32_t length; // ends_in_crlf set when it does; not_plain when not plain
};

// Cuts the lines that start in one stretch of the raw input: a line belongs to the stretch in
// which its first byte lies.
void cut_stretch(std::string_view raw, std::size_t begin, std::size_t end, LineHash hash,
                 std::vector<CutLine>& lines)
{
    lines.clear();
    std::size_t pos = begin;
    if (begin > 0) {
        const void* lf = std::memchr(raw.data() + begin - 1, '\n', end - begin);
        if (!lf)
            return;
        pos = static_cast<std::size_t>(static_cast<const char*>(lf) - raw.data()) + 1;
    }
    while (pos < end) {
        const char* at = raw.data() + pos;
        const std::size_t left = raw.size() - pos;
        // One scan finds the line feed, or the CR that mostly stands just before it.
        auto n = static_cast<std::size_t>(listtools::find_lf_or_cr(at, left) - at);
        bool lf = n < left && at[n] == '\n';
        bool crlf = !lf && n + 1 < left && at[n + 1] == '\n';
        const auto start = static_cast<std::uint32_t>(pos - begin);
        if ((lf || crlf) && n < CutLine::ends_in_crlf - 1) {
            auto length = static_cast<std::uint32_t>(n) | (crlf ? CutLine::ends_in_crlf : 0);
            lines.push_back({hash({at, n}), start, length});
            pos += n + (lf ? 1 : 2);
            continue;
        }
        lines.push_back({0, start, CutLine::not_plain});
        std::size_t next = raw.find('\n', pos + n);
        pos = next == std::string_view::npos ? raw.size() : next + 1;
    }
}

// The lines of the raw input stretch by stretch, in order, cut and hashed ahead on helper
// threads while the caller looks the lines of an earlier stretch up. A few stretches are held at
// a time; with no helper, the caller cuts each stretch itself.
class LineCuts {
public:
    static constexpr std::size_t stretch = 64 * 1024;

    LineCuts(std::string_view raw, LineHash hash)
        : raw_(raw), hash_(hash), stretches_((raw.size() + stretch - 1) / stretch)
    {
        unsigned helpers = std::min(max_helpers, std::thread::hardware_concurrency());
        // A short input is cut sooner than a thread starts.
        if (stretches_ <= 2)
            helpers = 0;
        // The slots are made here, so that the helpers mostly fill memory the run already has.
        for (Slot& slot : slots_)
            slot.lines.reserve(stretch / 16);
        // Room for every helper first: no helper that started is left behind by a growth that
        // fails. A helper that cannot start (no thread, no memory for it) leaves the work to
        // those started; the caller cuts what they do not take.
        try {
            helpers_.reserve(helpers);
            for (unsigned k = 0; k < helpers; ++k)
                helpers_.emplace_back([this] { help(); });
        } catch (const std::exception&) {
        }
    }

    ~LineCuts()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_helpers_.notify_all();
        for (std::thread& t : helpers_)
            t.join();
    }

    LineCuts(const LineCuts&) = delete;
    LineCuts& operator=(const LineCuts&) = delete;

    // The lines of the next stretch, valid until the next call; false after the last stretch.
    // Rethrows what cutting the stretch threw.
    bool next(std::span<const CutLine>& lines, std::size_t& begin, std::size_t& end)
    {
        std::unique_lock lock(mutex_);
        if (taken_ > 0) {
            ++used_;
            wake_helpers_.notify_all();
        }
        if (taken_ == stretches_)
            return false;
        const std::size_t k = taken_++;
        Slot& slot = slots_[k % ring];
        if (claimed_ == k) {
            ++claimed_;
            lock.unlock();
            cut(k, slot);
            lock.lock();
        } else {
            cut_done_.wait(lock, [&] { return slot.ready == k + 1; });
        }
        if (slot.failure)
            std::rethrow_exception(slot.failure);
        lines = slot.lines;
        begin = k * stretch;
        end = std::min(raw_.size(), begin + stretch);
        return true;
    }

private:
    static constexpr unsigned max_helpers = 3;
    static constexpr std::size_t ring = 4;

    struct Slot {
        std::vector<CutLine> lines;
        std::size_t ready = 0; // the number of the stretch it holds, plus one
        std::exception_ptr failure;
    };

    void cut(std::size_t k, Slot& slot)
    {
        slot.failure = nullptr;
        try {
            std::size_t begin = k * stretch;
            cut_stretch(raw_, begin, std::min(raw_.size(), begin + stretch), hash_, slot.lines);
        } catch (...) {
            slot.failure = std::current_exception();
        }
    }

    void help()
    {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_helpers_.wait(lock, [&] {
                return stopping_ || (claimed_ < stretches_ && claimed_ < used_ + ring);
            });
            if (stopping_)
                return;
            const std::size_t k = claimed_++;
            Slot& slot = slots_[k % ring];
            lock.unlock();
            cut(k, slot);
            lock.lock();
            slot.ready = k + 1;
            cut_done_.notify_all();
        }
    }

    std::string_view raw_;
    LineHash hash_;
    std::size_t stretches_;
    std::array<Slot, ring> slots_;
    std::mutex mutex_;
    std::condition_variable wake_helpers_;
    std::condition_variable cut_done_;
    std::size_t claimed_ = 0; // stretches given to a thread to cut
    std::size_t taken_ = 0;   // stretches handed to the caller
    std::size_t used_ = 0;    // stretches the caller is done with: their slots are free
    bool stopping_ = false;
    std::vector<std::thread> helpers_;
};

// Keeps the part of a mapped input that stays in the process's memory small. What is read
// from start to end is let go a step behind the reading. Every other touch (a kept line read
// back) is counted as the stretch of 64 KiB around it, since the system maps a page's
// neighbours with it (a file it holds in larger pieces comes in a piece at a time, so a
// touched stretch may bring in more); once those stretches add up to the budget, all of the
// input is let go, and what is still wanted comes back from the page cache when it is touched
// again.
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

    // The reading from start to end has got past `to`.
    void read_up_to(std::size_t to)
    {
        if (to < released_ + step)
            return;
        std::size_t end = to / step * step;
        input_.release(released_, end);
        for (std::size_t k = released_ / stretch; k < end / stretch; ++k) {
            std::uint64_t bit = std::uint64_t{1} << (k % 64);
            if (touched_[k / 64] & bit) {
                touched_[k / 64] &= ~bit;
                --count_;
            }
        }
        released_ = end;
    }

    void release_when_over_budget()
    {
        if (count_ < budget / stretch)
            return;
        input_.release(0, input_.bytes().size());
        std::fill(touched_.begin(), touched_.end(), 0);
        count_ = 0;
    }

private:
    static constexpr std::size_t stretch = 64 * 1024;
    static constexpr std::size_t step = stretch;
    static constexpr std::size_t budget = 4 * 1024 * 1024;

    listtools::RawText& input_;
    std::vector<std::uint64_t> touched_;
    std::size_t count_ = 0;
    std::size_t released_ = 0;
};

std::size_t count_line_feeds(listtools::RawText& input)
{
    std::string_view raw = input.bytes();
    InputInMemory memory(input);
    constexpr std::size_t step = 1024 * 1024;
    std::size_t count = 0;
    for (std::size_t k = 0; k < raw.size(); k += step) {
        std::string_view part = raw.substr(k, step);
        count += static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
        memory.read_up_to(k + part.size());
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
    if (raw.size() >= KeptLines::size_limit)
        throw listtools::WriteError{};
    const std::uint64_t line_feeds = lines ? *lines : count_line_feeds(input);
    InputInMemory memory(input);
    // The table has room for that many lines only: an input that grew since it was written is
    // not taken for another.
    std::uint64_t ended_lines = 0;
    KeptLines kept(static_cast<std::size_t>(line_feeds), raw.size());
    LineCuts cuts(raw, hash);
    // A line's slot is asked for `2 * ahead` lines before it is looked up, the kept line its slot
    // names `ahead` lines before, so that the lookups do not wait on memory one after another.
    constexpr std::size_t ahead = 16;
    std::span<const CutLine> lines_cut;
    std::size_t begin = 0, end = 0;
    std::string spare;
    // Kept lines that end in CR LF are written as they stand in the input, a run of them at once.
    constexpr std::size_t longest_run = 256 * 1024;
    std::size_t run_from = 0, run_to = 0;
    std::uint64_t run_lines = 0;
    auto write_run = [&] {
        if (run_lines > 0)
            out.write_crlf_lines(raw.substr(run_from, run_to - run_from), run_lines);
        run_lines = 0;
    };
    while (cuts.next(lines_cut, begin, end)) {
        // Neither the stretches being cut ahead nor the run not yet written are let go.
        memory.read_up_to(run_lines > 0 ? std::min(begin, run_from) : begin);
        const std::size_t n = lines_cut.size();
        for (std::size_t k = 0; k < std::min(n, 2 * ahead); ++k)
            kept.prefetch(lines_cut[k].hash);
        for (std::size_t k = 0; k < n; ++k) {
            if (k + 2 * ahead < n)
                kept.prefetch(lines_cut[k + 2 * ahead].hash);
            if (k + ahead < n)
                kept.prefetch_kept(lines_cut[k + ahead].hash, raw);
            const CutLine& cut = lines_cut[k];
            const std::size_t start = begin + cut.start;
            const bool plain = cut.length != CutLine::not_plain;
            std::string_view text;
            std::uint64_t line_hash = cut.hash;
            bool ended = true;
            if (plain) {
                text = raw.substr(start, cut.length & ~CutLine::ends_in_crlf);
            } else {
                std::size_t lf = raw.find('\n', start);
                ended = lf != std::string_view::npos;
                spare.clear();
                listtools::append_without_crs(spare, raw.data(), start, ended ? lf : raw.size());
                // CRs behind the last line feed make no line.
                if (spare.empty() && !ended)
                    break;
                text = spare;
                line_hash = hash(text);
            }
            // Only the last line of the data can lack a line feed, and then no line before it
            // equals it.
            if (!ended) {
                write_run();
                out.write(text);
                continue;
            }
            if (++ended_lines > line_feeds)
                throw listtools::ReadError{in.path()};
            auto same = [&](std::uint64_t at) {
                memory.touch(static_cast<std::size_t>(at),
                             static_cast<std::size_t>(at) + text.size());
                return equals_kept(raw, at, text);
            };
            if (kept.add_if_new(line_hash, start, same)) {
                if (plain && (cut.length & CutLine::ends_in_crlf)) {
                    if (run_lines == 0 || start != run_to || run_to - run_from >= longest_run) {
                        write_run();
                        run_from = start;
                    }
                    run_to = start + text.size() + 2;
                    ++run_lines;
                } else {
                    write_run();
                    out.write_line(text);
                }
            }
            if (k % ahead == 0)
                memory.release_when_over_budget();
        }
    }
    write_run();
}

} // namespace keldrano
