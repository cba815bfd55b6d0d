/*
 * Adapts a ListingIndex to the Listing and ListingSearch interfaces. The listing owns the index,
 * built once in its constructor, and each reader pairs a const reference to it with a cursor of
 * its own, where its position is kept.
 */
#include "morival/indexed_lookup.hpp"

#include "morival/listing_index.hpp"

namespace morival {

namespace {

class IndexedSearch : public ListingSearch {
public:
    explicit IndexedSearch(const ListingIndex& index) : index_(index) {}

    void rewind() override
    {
        // The end mark is cleared along with the position, so a search that ran off the end can
        // start over.
        cursor_.pos = 0;
        cursor_.eof = false;
    }

    void find_header(std::string_view path, std::string& held) override
    {
        index_.find_header(cursor_, path, held);
    }

    bool find_entry(std::string_view name, std::string& held) override
    {
        return index_.find_entry(cursor_, name, held);
    }

    void fetch_ahead_for(std::span<const std::string_view> names) override
    {
        index_.fetch_ahead_for(names);
    }

private:
    // Not owned: the IndexedListing that made this search must outlive it.
    const ListingIndex& index_;
    ListingIndex::Cursor cursor_;
};

class IndexedListing : public Listing {
public:
    IndexedListing(std::string_view bytes, Workers& workers) : index_(bytes, workers) {}

    std::unique_ptr<ListingSearch> reader() const override
    {
        return std::make_unique<IndexedSearch>(index_);
    }

    // Readers share nothing but the const index, so one's cursor does not move another's.
    bool side_by_side() const override { return true; }

private:
    ListingIndex index_;
};

} // namespace

std::unique_ptr<Listing> indexed_lookup(std::string_view listing, Workers& workers)
{
    return std::make_unique<IndexedListing>(listing, workers);
}

} // namespace morival
