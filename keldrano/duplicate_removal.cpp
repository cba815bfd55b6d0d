#include "keldrano/duplicate_removal.hpp"

#include "keldrano/messages.hpp"
#include "lib/byte_scan.hpp"
#include "lib/mechanisms.hpp"
#include "lib/platform.hpp"
#include "lib/text_rules.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace keldrano {

namespace {

// Asks for the cache line at `p` ahead of its use, so that lookups do not wait on memory one
// after another.
void ask_for(const void* p)
{
    if constexpr (listtools::mechanisms::kept_lines_prefetch)
        listtools::prefetch(p);
}

// The places in the input of the lines kept so far, in an open-addressing table of 6-byte
// slots (8-byte in a build without them): a slot holds the line's offset plus one (0 is a
// free slot) in as many low bits as the input's size needs, and the top bits of the line's
// hash in the bits above, at least 8. The table is made for the number of lines the input
// has, so that it never grows and its load stays below 0.8: 7.5 bytes an input line (10 with
// 8-byte slots).
class KeptLines {
public:
    static constexpr int slot_bytes = listtools::mechanisms::six_byte_slots ? 6 : 8;
    static constexpr int slot_bits = 8 * slot_bytes;
    static constexpr int least_tag_bits = 8;
    // Inputs from this size on leave too few bits for a tag.
    static constexpr std::uint64_t size_limit = std::uint64_t{1} << (slot_bits - least_tag_bits);

    // The slots come zeroed from the system, untouched until the first lookup.
    KeptLines(std::size_t lines, std::uint64_t input_size)
        : size_(std::max<std::size_t>(16, lines + lines / 4)),
          offset_bits_(static_cast<int>(std::bit_width(input_size))),
          // A slot is read as the 8 bytes it starts; the last one reads past the table.
          slots_(static_cast<unsigned char*>(std::calloc(size_ * slot_bytes + 8 - slot_bytes, 1)))
    {
        static_assert(std::endian::native == std::endian::little, "slots are little-endian");
        if (!slots_)
            throw std::bad_alloc{};
        // Every lookup lands on a page of its own: large pages spare most of the misses in the
        // address translation.
        listtools::platform::prefer_large_pages(slots_.get(), size_ * slot_bytes);
    }

    enum class Found { added, repeated, unchecked };

    // Records the line at `offset` unless `same(offset)` is true for a kept line of the same
    // tag. A kept line of that tag before `read_from` is not compared: the search stops there,
    // leaves the line unrecorded, and gives the kept line's offset in `twin`.
    template <class Same>
    Found add_if_new(std::uint64_t hash, std::uint64_t offset, std::uint64_t read_from,
                     std::uint64_t& twin, Same&& same)
    {
        const std::uint64_t tag = tag_of(hash);
        for (std::size_t k = home(hash);; k = k + 1 == size_ ? 0 : k + 1) {
            const std::uint64_t slot = slot_at(k);
            if (slot == 0) {
                const std::uint64_t filled = tag << offset_bits_ | (offset + 1);
                std::memcpy(&slots_[k * slot_bytes], &filled, slot_bytes);
                return Found::added;
            }
            if (slot >> offset_bits_ != tag)
                continue;
            twin = offset_of(slot);
            if (twin < read_from)
                return Found::unchecked;
            if (same(twin))
                return Found::repeated;
        }
    }

    // Asks for the slot where the search for `hash` starts, so that it is in the cache by the
    // time the line is looked up.
    void prefetch(std::uint64_t hash) const { ask_for(&slots_[home(hash) * slot_bytes]); }

    // Asks for the start of the kept line that the search for `hash` meets first, when its tag
    // matches and it lies from `read_from` on: the line it then is compared with, unless it was
    // kept just now.
    void prefetch_kept(std::uint64_t hash, std::string_view raw, std::uint64_t read_from) const
    {
        const std::uint64_t slot = slot_at(home(hash));
        if (slot != 0 && slot >> offset_bits_ == tag_of(hash) && offset_of(slot) >= read_from)
            ask_for(raw.data() + offset_of(slot));
    }

private:
    std::uint64_t slot_at(std::size_t k) const
    {
        std::uint64_t word;
        std::memcpy(&word, &slots_[k * slot_bytes], sizeof word);
        return word & (~std::uint64_t{0} >> (64 - slot_bits));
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

// Whether the line kept at `at` of the raw input equals `text` followed by a line feed, a to z
// folded. The kept line's CRs do not count.
bool equals_kept(std::string_view raw, std::uint64_t at, std::string_view text)
{
    std::size_t k = static_cast<std::size_t>(at);
    // Mostly the kept line is the text itself, then its CRs and line feed.
    if (raw.size() - k > text.size() &&
        listtools::fold_equal_words(raw.data() + k, text.data(), text.size())) {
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

// The lines of the raw input stretch by stretch, in order, each stretch cut and hashed at once
// before its lines are looked up.
class LineCuts {
public:
    static constexpr std::size_t stretch = 64 * 1024;

    LineCuts(std::string_view raw, LineHash hash) : raw_(raw), hash_(hash)
    {
        lines_.reserve(stretch / 16);
    }

    // The lines of the next stretch, valid until the next call; false after the last stretch.
    bool next(std::span<const CutLine>& lines, std::size_t& begin, std::size_t& end)
    {
        if (next_ >= raw_.size())
            return false;
        begin = next_;
        end = std::min(raw_.size(), begin + stretch);
        next_ = end;
        cut_stretch(raw_, begin, end, hash_, lines_);
        lines = lines_;
        return true;
    }

private:
    std::string_view raw_;
    LineHash hash_;
    std::size_t next_ = 0;
    std::vector<CutLine> lines_;
};

// An input is decided in this many batches at the most.
constexpr std::size_t batches = 32;

// A line's text as `cut_stretch` describes it, `at` bytes into the raw input, and whether it
// ends in a line feed: a plain line's text is where it lies, any other is cut again into
// `spare` without its CRs.
std::pair<std::string_view, bool> line_text(std::string_view raw, std::uint64_t at,
                                            std::uint32_t length, std::string& spare)
{
    const auto start = static_cast<std::size_t>(at);
    if (length != CutLine::not_plain)
        return {raw.substr(start, length & ~CutLine::ends_in_crlf), true};
    const std::size_t lf = raw.find('\n', start);
    const bool ended = lf != std::string_view::npos;
    spare.clear();
    listtools::append_without_crs(spare, raw.data(), start, ended ? lf : raw.size());
    return {spare, ended};
}

// The lines of a stretch of the input, decided together and written at its end. A line whose
// hash names a kept line from before the stretch is taken for a repeat until the end, when
// those checks are made in the order of the kept lines' places: each part of the input before
// the stretch is brought back into memory once a stretch, however many lines repeat from it,
// and let go behind the checks. The stretch itself stays in memory until it is written. A check
// that fails (two lines of one tag) is made again in full, in the order of the lines, before
// anything is written.
class Batch {
public:
    Batch(listtools::RawText& input, KeptLines& kept, LineHash hash, std::size_t bytes)
        : input_(input), raw_(input.bytes()), kept_(kept), hash_(hash), bytes_(bytes)
    {
    }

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

    // Checks, writes and lets go of the batch; the next one begins at `next`.
    void finish(listtools::TextWriter& out, std::uint64_t next)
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

private:
    // Kept lines in CR LF are written as they stand in the input, a run of them at once.
    static constexpr std::uint32_t longest_run = 256 * 1024;
    // The input is let go in multiples of this; the checks let it go behind them a step at a
    // time.
    static constexpr std::uint64_t release_unit = 64 * 1024;
    static constexpr std::uint64_t release_step = 256 * 1024;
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
    void sort_checks()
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

    void check_against_twins()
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
            if (!equals_kept(raw_, check.twin,
                             line_text(raw_, check.from, check.length, spare_).first))
                failed_.push_back(check.line);
        }
    }

    void recheck_failed()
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

    listtools::RawText& input_;
    std::string_view raw_;
    KeptLines& kept_;
    LineHash hash_;
    std::size_t bytes_;
    std::uint64_t begin_ = 0;
    std::vector<Line> lines_;
    std::vector<Check> checks_;
    std::vector<Check> sorted_;
    std::vector<std::size_t> buckets_;
    std::vector<std::uint32_t> failed_;
    std::string spare_;
};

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
    auto mix = [&](std::uint64_t w) {
        h = std::rotl(h ^ (listtools::fold_a_z_word(w) * k1), 31) * k2;
    };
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
                           std::optional<std::uint64_t> lines, std::size_t least_batch)
{
    listtools::RawText input = read_input(in);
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
}

} // namespace keldrano
