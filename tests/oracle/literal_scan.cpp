#include "oracle/literal_scan.hpp"

#include "lib/byte_scan.hpp"
#include "lib/text_reader.hpp"
#include "morival/line_to_8_3.hpp"

namespace morival {

namespace {

class LiteralSearch : public ListingSearch {
public:
    explicit LiteralSearch(std::string_view bytes) : bytes_(bytes) {}

    void rewind() override
    {
        pos_ = 0;
        eof_ = false;
    }

    void find_header(std::string_view path, std::string& held) override
    {
        while (held.find(path) == std::string::npos && !eof_) {
            read_line(held);
            // The root header ends in ":\"; it is made to end in ":" like the path searched.
            if (std::size_t root = held.find(":\\\n"); root != std::string::npos) {
                held.erase(root + 1);
                held += '\n';
            }
        }
    }

    bool find_entry(std::string_view name, std::string& held) override
    {
        name_8_3_.clear();
        while (!listtools::fold_equal(name_8_3_, name) && !eof_) {
            read_line(held);
            line_to_8_3(name_8_3_, held);
        }
        return listtools::fold_equal(name_8_3_, name);
    }

private:
    // One read in text mode: CRs are dropped, and it stops after a line feed or at the read
    // limit. Only running into the end of the data sets the end-of-file state; a read that
    // delivers nothing leaves `line` as it was.
    void read_line(std::string& line)
    {
        std::string piece;
        while (piece.size() < listtools::read_limit) {
            if (pos_ == bytes_.size()) {
                eof_ = true;
                break;
            }
            char c = bytes_[pos_++];
            if (c == '\r')
                continue;
            piece += c;
            if (c == '\n')
                break;
        }
        if (!piece.empty())
            line.swap(piece);
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool eof_ = false;
    std::string name_8_3_;
};

class LiteralListing : public Listing {
public:
    explicit LiteralListing(std::string_view bytes) : bytes_(bytes) {}

    std::unique_ptr<ListingSearch> reader() const override
    {
        return std::make_unique<LiteralSearch>(bytes_);
    }

    bool side_by_side() const override { return false; }

private:
    std::string_view bytes_;
};

} // namespace

std::unique_ptr<Listing> literal_scan(std::string_view listing, Workers&)
{
    return std::make_unique<LiteralListing>(listing);
}

} // namespace morival
