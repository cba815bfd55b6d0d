#include "morival/key_index.hpp"

#include "lib/platform.hpp"

namespace morival {

namespace {

// The lookups fetch from these arrays at random: in large pages they miss the TLB far less.
// The advice comes before the first write, which places the pages: the resize writes nothing.
template <class Vector>
void resize_in_large_pages(Vector& v, std::size_t n)
{
    v.reserve(n);
    if constexpr (listtools::mechanisms::index_large_pages)
        listtools::platform::prefer_large_pages(v.data(), n * sizeof(typename Vector::value_type));
    v.resize(n);
}

} // namespace

// The parts' keys are spread by their top bits into partitions, each part into a place of its
// own, side by side; then each partition is sorted and its buckets noted on its own.
void KeyIndex::join_sorted(std::vector<KeyIndex>& parts, Workers& workers)
{
    std::size_t total = 0;
    for (const KeyIndex& part : parts)
        total += part.keys_.size();
    unsigned bits = std::clamp(static_cast<unsigned>(std::bit_width(total / 4)), 1u, 24u);
    unsigned partition_bits = std::min(bits, 10u);
    std::size_t partitions = std::size_t{1} << partition_bits;
    // Where the next key of each part and partition goes.
    std::vector<std::vector<std::size_t>> at(parts.size(), std::vector<std::size_t>(partitions));
    workers.run(parts.size(), [&](std::size_t p, unsigned) {
        for (std::uint64_t key : parts[p].keys_)
            ++at[p][key >> (64 - partition_bits)];
    });
    std::vector<std::size_t> partition_start(partitions + 1);
    std::size_t next = 0;
    for (std::size_t q = 0; q < partitions; ++q) {
        partition_start[q] = next;
        for (std::vector<std::size_t>& counts : at)
            next += std::exchange(counts[q], next);
    }
    partition_start[partitions] = next;
    // In small pages: a part's keys then take pages of their own as the parts before let go of
    // theirs, while large pages would each be touched by every part at once, and the keys held
    // twice.
    keys_.resize(total);
    workers.run(parts.size(), [&](std::size_t p, unsigned) {
        for (std::uint64_t key : parts[p].keys_)
            keys_[at[p][key >> (64 - partition_bits)]++] = key;
        Keys().swap(parts[p].keys_);
    });
    Starts starts;
    resize_in_large_pages(starts, (std::size_t{1} << bits) + 1);
    unsigned fine_bits = bits - partition_bits;
    // Within a partition one counting pass spreads the keys into their buckets, keeping their
    // order; a bucket holds a few keys and is sorted on its own.
    workers.run(partitions, [&](std::size_t q, unsigned) {
        std::size_t from = partition_start[q], to = partition_start[q + 1];
        std::size_t first_bucket = q << fine_bits, buckets = std::size_t{1} << fine_bits;
        std::vector<std::size_t> next_in(buckets + 1, 0);
        for (std::size_t k = from; k < to; ++k)
            ++next_in[(keys_[k] >> (64 - bits)) - first_bucket + 1];
        for (std::size_t b = 0; b < buckets; ++b) {
            next_in[b + 1] += next_in[b];
            starts[first_bucket + b] = static_cast<std::uint32_t>(from + next_in[b]);
        }
        std::vector<std::uint64_t> spread(to - from);
        for (std::size_t k = from; k < to; ++k)
            spread[next_in[(keys_[k] >> (64 - bits)) - first_bucket]++] = keys_[k];
        std::copy(spread.begin(), spread.end(), keys_.begin() + static_cast<std::ptrdiff_t>(from));
        for (std::size_t b = first_bucket; b < first_bucket + buckets; ++b) {
            auto begin = keys_.begin() + starts[b];
            auto end = keys_.begin() + (b + 1 < first_bucket + buckets
                                            ? static_cast<std::ptrdiff_t>(starts[b + 1])
                                            : static_cast<std::ptrdiff_t>(to));
            if (!std::is_sorted(begin, end))
                std::sort(begin, end);
        }
    });
    starts.back() = static_cast<std::uint32_t>(total);
    starts_.swap(starts);
    bucket_bits_ = bits;
}

void KeyIndex::make_tag_table()
{
    std::uint64_t offset_mask = (std::uint64_t{1} << offset_bits_) - 1;
    std::size_t hashes = 0;
    for (std::size_t k = 0; k < keys_.size(); ++k)
        hashes += k == 0 || (keys_[k] & ~offset_mask) != (keys_[k - 1] & ~offset_mask);
    // At most four slots in five taken keeps the probes short.
    resize_in_large_pages(slots_, hashes + hashes / 4 + 1);
    std::fill(slots_.begin(), slots_.end(), empty_slot);
    std::uint64_t many = std::uint64_t{1} << offset_bits_;
    // Only the keys of a hash of more lines stay, in their order.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < keys_.size();) {
        std::uint64_t key_hash = keys_[k] & ~offset_mask;
        std::size_t next = k + 1;
        while (next < keys_.size() && (keys_[next] & ~offset_mask) == key_hash)
            ++next;
        std::uint64_t slot = (key_hash << 1) | (next - k > 1 ? many : 0) | (keys_[k] & offset_mask);
        std::size_t at = slot_of(key_hash);
        while (slots_[at] != empty_slot)
            at = at + 1 == slots_.size() ? 0 : at + 1;
        slots_[at] = slot;
        if (next - k > 1)
            kept = std::copy(keys_.begin() + static_cast<std::ptrdiff_t>(k),
                             keys_.begin() + static_cast<std::ptrdiff_t>(next),
                             keys_.begin() + static_cast<std::ptrdiff_t>(kept)) -
                   keys_.begin();
        k = next;
    }
    Keys(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(kept)).swap(keys_);
    bucket_bits_ = std::clamp(static_cast<unsigned>(std::bit_width(kept / 4)), 1u, 24u);
    Starts starts((std::size_t{1} << bucket_bits_) + 1);
    std::size_t k = 0;
    for (std::size_t bucket = 0; bucket + 1 < starts.size(); ++bucket) {
        while (k < kept && (keys_[k] >> (64 - bucket_bits_)) < bucket)
            ++k;
        starts[bucket] = static_cast<std::uint32_t>(k);
    }
    starts.back() = static_cast<std::uint32_t>(kept);
    starts_.swap(starts);
}

} // namespace morival
