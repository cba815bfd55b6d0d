// The component loop over a listing given as a string, through the index and through the
// line-by-line scan alike.
#include "morival/component_loop.hpp"
#include "morival/indexed_lookup.hpp"
#include "oracle/literal_scan.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using morival::LookupFactory;

// Pads the base name to 9 columns and the extension to 3; the 32 characters that follow put the
// long name at column 44. A base over 9 characters or an extension over 3 would wrap the unsigned
// subtraction and make the string constructor throw.
std::string entry(const std::string& name, const std::string& ext, const std::string& long_name)
{
    std::string line =
        name + std::string(9 - name.size(), ' ') + ext + std::string(3 - ext.size(), ' ');
    return line + "         <DIR>  01.05.03  12:01 " + long_name + "\r\n";
}

// The root of drive C with Program Files, its Accessories and WordPad in them; NOTES.TXT stands
// in the root and, without a long name, in Accessories.
const std::string listing =
    " Volume in drive C is SYSTEM\r\n\r\n Directory of C:\\\r\n\r\n" +
    entry("PROGRA~1", "", "Program Files") + entry("NOTES", "TXT", "Notes.txt") +
    "\r\n Directory of C:\\Program Files\r\n\r\n" + entry("ACCESS~1", "", "Accessories") +
    "\r\n Directory of C:\\Program Files\\Accessories\r\n\r\n" +
    entry("WORDPAD", "EXE", "WordPad.exe") + "NOTES    TXT\r\n";

struct Case {
    std::string list_line;
    bool pro;
    std::string long_path;
    // Counts the components tried, found or not: 3 for C:\PROGRA~1\NOSUCH~1\X.TXT, though slots 1
    // and 2, counted from 0, are missed.
    int looked_up;
    std::vector<std::size_t> missed; // slots not found
};

} // namespace

// A miss keeps the short name and does not end the loop, so X.TXT is still tried after NOSUCH~1.
// NOTES.TXT becomes Notes.txt in the root, but its line in Accessories has no long name and counts
// as a miss. A path without a backslash has nothing to look up.
TEST(ComponentLoop, RebuildsAPathFromAListingGivenAsAString)
{
    // clang-format off
    const Case cases[] = {
        {"C:\\PROGRA~1\\ACCESS~1\\WORDPAD.EXE\n", false, ":\\Program Files\\Accessories\\WordPad.exe\n", 3, {}},
        {"c:\\progra~1\\access~1\\wordpad.exe\n", true,  ":\\Program Files\\Accessories\\WordPad.exe\n", 3, {}},
        {"C:\\PROGRA~1\\NOSUCH~1\\X.TXT\n",       false, ":\\Program Files\\NOSUCH~1\\X.TXT\n",          3, {1, 2}},
        {"C:\\PROGRA~1\\NOSUCH~1\\X.TXT\n",       true,  ":\\Program Files\\NOSUCH~1\\X.TXT\n",          3, {1, 2}},
        {"C:\\PROGRA~1\\ACCESS~1\\NOTES.TXT\n",   false, ":\\Program Files\\Accessories\\NOTES.TXT\n",   3, {2}},
        {"C:\\NOTES.TXT\n",                       false, ":\\Notes.txt\n",                               1, {}},
        {"NOTES.TXT\n",                           false, ":\n",                                          0, {}},
    };
    // clang-format on
    const std::pair<const char*, LookupFactory> lookups[] = {
        {"indexed", morival::indexed_lookup},
        {"line by line", morival::literal_scan},
    };
    for (const auto& [name, lookup] : lookups) {
        morival::Workers workers(2);
        // Built once for each lookup and shared by the cases, which take a reader of their own
        // from it.
        std::unique_ptr<morival::Listing> searched = lookup(listing, workers);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.list_line + (c.pro ? " /pro" : ""));
            morival::ListLine line;
            line.text = c.list_line;
            // The long names go between the colon and the line feed: ":\n" becomes
            // ":\Notes.txt\n", and stays ":\n" when nothing is looked up.
            line.long_path = ":\n";
            // Has to come before the loop, which is handed the short names and the last slot
            // through the same line.
            morival::split_path(line.text, line.shortnames, line.last_slot);
            std::unique_ptr<morival::ListingSearch> reader = searched->reader();
            morival::component_loop(*reader, c.pro, line);
            EXPECT_EQ(line.long_path, c.long_path);
            EXPECT_EQ(line.looked_up, c.looked_up);
            std::vector<std::size_t> missed;
            for (const morival::Miss& miss : line.misses)
                missed.push_back(miss.slot);
            EXPECT_EQ(missed, c.missed);
        }
    }
}
