#include "morival/indexed_lookup.hpp"

#include "morival/listing_index.hpp"
#include "morival/messages.hpp"

namespace morival {

namespace {

// Offset of the long name in an entry line; an entry line must reach one character past it.
constexpr std::size_t long_name_column = 44;

class IndexedLookup : public ListingLookup {
public:
    IndexedLookup(listtools::TextReader& dirlist, const LookupSettings& settings,
                  listtools::Console& console)
        : listing_(dirlist), settings_(settings), console_(console)
    {
    }

    void component_loop(ListLine& line, long currentline, Counters& counters) override
    {
        ListingIndex::Cursor cursor;
        inString2_.clear();
        int i = 0;
        for (; i <= line.p && !line.shortnames[i].empty(); ++i) {
            const std::string& shortname = line.shortnames[i];
            if (settings_.pro)
                cursor = {};
            listing_.find_header(cursor, line.longString, inString2_);
            bool found = listing_.find_entry(cursor, shortname, inString2_);
            // The long name is whatever stands from column 44 on, whether the name matched or not.
            if (!inString2_.empty() && inString2_.back() == '\n')
                inString2_.pop_back();
            if (inString2_.size() <= long_name_column)
                found = false;
            if (inString2_.size() >= long_name_column)
                inString2_.erase(0, long_name_column);
            line.longString.back() = '\\';
            if (found) {
                line.longString += inString2_;
                line.longnames[i] = inString2_.substr(0, slot_width);
                inString2_.clear();
            } else {
                line.longString += shortname;
                line.longnames[i] = shortname;
                ++counters.nofound;
                if (settings_.verbose)
                    console_.out(not_found_report(shortname, currentline + 1, counters.nofound,
                                                  line.inString, line.longString));
            }
            ++counters.ncount;
            line.longString += '\n';
        }
        line.i = i;
    }

private:
    ListingIndex listing_;
    LookupSettings settings_;
    listtools::Console& console_;
    std::string inString2_;
};

} // namespace

std::unique_ptr<ListingLookup> indexed_lookup(listtools::TextReader& dirlist,
                                              const LookupSettings& settings,
                                              listtools::Console& console)
{
    return std::make_unique<IndexedLookup>(dirlist, settings, console);
}

} // namespace morival
