// The keys the index finds lines by: an entry line keyed while the listing is read must hash
// as the short name a component is looked up by.
#include "morival/listing_keys.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string folded(std::string s)
{
    morival::fold(s);
    return s;
}

} // namespace

TEST(ListingKeys, AnEntryLineHashesAsTheNameItIsLookedUpBy)
{
    const std::string names = "Ab3~Z_xQ";
    const std::string extensions = "tXt";
    for (std::size_t base = 1; base <= names.size(); ++base) {
        for (std::size_t extension = 0; extension <= extensions.size(); ++extension) {
            std::string name = names.substr(0, base);
            std::string ext = extensions.substr(0, extension);
            std::string line = name + std::string(9 - base, ' ') + ext +
                               std::string(3 - extension, ' ') + "  1.234  01.05.03  12:01 x";
            std::string looked_up = folded(ext.empty() ? name : name + "." + ext);
            SCOPED_TRACE(line);
            std::uint64_t hash = 0;
            ASSERT_TRUE(morival::entry_hash(line, hash));
            EXPECT_EQ(hash, morival::hash_name(looked_up));
        }
    }
}
