#include "oracle/literal_scan.hpp"

#include "lib/fold_case.hpp"
#include "morival/line_to_8_3.hpp"
#include "morival/messages.hpp"

namespace morival {

namespace {

using listtools::fold_equal;

class LiteralScan : public ListingLookup {
public:
    LiteralScan(listtools::TextReader& dirlist, const LookupSettings& settings,
                listtools::Console& console)
        : dirlist_(dirlist), settings_(settings), console_(console)
    {
    }

    void component_loop(ListLine& line, long currentline, Counters& counters) override
    {
        inString2_.clear();
        tmp16_.clear();
        dirlist_.rewind();
        int i = 0;
        for (; i <= line.p && !line.shortnames[i].empty(); ++i) {
            const std::string& shortname = line.shortnames[i];
            if (settings_.pro)
                dirlist_.rewind();
            while (inString2_.find(line.longString) == std::string::npos && !dirlist_.eof()) {
                dirlist_.read_line(inString2_);
                // The root header ends in ":\"; it is made to end in ":" like the path searched.
                if (std::size_t root = inString2_.find(":\\\n"); root != std::string::npos) {
                    inString2_.erase(root + 1);
                    inString2_ += '\n';
                }
            }
            tmp16_.clear();
            while (!fold_equal(tmp16_, shortname) && !dirlist_.eof()) {
                dirlist_.read_line(inString2_);
                line_to_8_3(tmp16_, inString2_);
            }
            if (!inString2_.empty() && inString2_.back() == '\n')
                inString2_.pop_back();
            if (inString2_.size() < 45)
                tmp16_.clear();
            if (inString2_.size() >= 44)
                inString2_.erase(0, 44);
            line.longString.back() = '\\';
            if (fold_equal(tmp16_, shortname)) {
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
    listtools::TextReader& dirlist_;
    LookupSettings settings_;
    listtools::Console& console_;
    std::string inString2_;
    std::string tmp16_;
};

} // namespace

std::unique_ptr<ListingLookup> literal_scan(listtools::TextReader& dirlist,
                                            const LookupSettings& settings,
                                            listtools::Console& console)
{
    return std::make_unique<LiteralScan>(dirlist, settings, console);
}

} // namespace morival
