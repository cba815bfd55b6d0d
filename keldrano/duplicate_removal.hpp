#pragma once

#include "lib/byte_scan.hpp"
#include "lib/mechanisms.hpp"
#include "lib/platform.hpp"
#include "lib/text_reader.hpp"
#include "lib/text_writer.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

namespace keldrano {

// The hash of a line with the letters a to z folded: lines that are equal without regard to
// their case have the same hash.
std::uint64_t folded_hash(std::string_view line);

using LineHash = std::uint64_t (*)(std::string_view line);

// The second pass: every whole line of `in` that does not equal, a to z folded and line feed
// included, a line already written to `out` is written, so the first occurrence stays in its
// own case. The kept lines are found again by their hash and their place in the input, which is
// taken whole (mapped where the platform allows), and compared with what the input holds there.
// `lines`, when known, is the number of line feeds the input was written with; an input that
// holds more fails to read. The lines are decided and written in batches of `least_batch`
// bytes of the input or a thirty-second of it, whichever is more: the repeats of a batch are
// checked against the kept lines before it in one sweep over the input. `ctrl_z` is who ends the
// input at its first Ctrl-Z: the reader, or the caller, who knows that it holds none.
inline constexpr std::size_t default_least_batch = 1024 * 1024;
void remove_repeated_lines(
    listtools::TextReader& in, listtools::TextWriter& out, LineHash hash = folded_hash,
    std::optional<std::uint64_t> lines = std::nullopt,
    std::size_t least_batch = default_least_batch,
    listtools::TextReader::CtrlZ ctrl_z = listtools::TextReader::CtrlZ::cut_by_reader);

// Asks for the cache line at `p` ahead of its use, so that lookups do not wait on memory one
// after another.
inline void ask_for(const void* p)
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

// The rule of a repeat: whether the line kept at `at` of the raw input equals `text` followed by a
// line feed, a to z folded. The kept line's CRs do not count.
inline bool equals_kept(std::string_view raw, std::uint64_t at, std::string_view text)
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

} // namespace keldrano
