/*
 * Feeds lines and option sets to finish_line and checks the text it writes. One table pins the
 * result of single edits and of edits combined; a second test sends nearly every byte value
 * through several option sets and looks for control bytes in the result. Both go through finished,
 * which hands the output back as a value to compare.
 */
#include "keldrano/line_edit_pass.hpp"

#include <gtest/gtest.h>

#include <string>

using keldrano::Mark;
using keldrano::Options;

namespace {

std::string finished(std::string line, const Options& o)
{
    // The output starts with text in it, so a finish_line that appended, or returned without
    // writing, would fail the comparison.
    std::string out = "left over";
    keldrano::finish_line(line, out, o);
    return out;
}

} // namespace

TEST(FinishLine, AppliesTheEditsInTheirOrder)
{
    struct Case {
        const char* line;
        Options options;
        const char* written;
    };
    const Options nodrive{.nodrive = true};
    const Options nofiles{.nofiles = true};
    const Options nopath{.nopath = true};
    const Options quotes{.mark = Mark::both};
    const Case cases[] = {
        {"C:\\DIR\\FILE.TXT\n", nodrive, "DIR\\FILE.TXT\n"},
        {"C:FILE.TXT\n", nodrive, "FILE.TXT\n"},
        {"C:\\DIR\\A:B\n", nodrive, "B\n"},
        {"C:\\DIR\\D:\\X\n", nodrive, "DIR\\D:\\X\n"},
        {"C:\\\n", nodrive, "\n"},
        {"C:\\DIR\\FILE.TXT\n", nofiles, "C:\\DIR\\\n"},
        {"C:\\DIR\\\n", nofiles, "C:\\DIR\\\n"},
        {"FILE.TXT\n", nofiles, "FILE.TXT\n"},
        {"C:\\DIR\\FILE.TXT\n", Options{.nodrive = true, .nofiles = true}, "DIR\\\n"},
        {"C:\\DIR\\FILE.TXT\n", nopath, "FILE.TXT\n"},
        {"C:\\DIR\\\n", nopath, "\n"},
        {"C:FILE.TXT\n", Options{.nopath = true, .nodrive = true}, "C:FILE.TXT\n"},
        {"C:\\DIR\\FILE.TXT\n", Options{.nofiles = true, .mark = Mark::both}, "\"C:\\DIR\\\"\n"},
        {"\n", quotes, "\n"},
        {"", quotes, "\n"},
        {"C:\\\n", Options{.nodrive = true, .mark = Mark::both}, "\n"},
        {"A\\B\n", Options{.mark = Mark::at_start}, "\"A\\B\n"},
        {"A\\B", Options{.mark = Mark::at_end}, "A\\B\"\n"},
        {"A\\B", quotes, "\"A\\B\"\n"},
        {"", Options{}, "\n"},
        {"C:\\A", Options{}, "C:\\A\n"},
        // The code page edit comes after the quotes: a curly quote becomes a plain one.
        {"\x93X\x94\n", Options{.ANSItoASCII = true, .mark = Mark::both}, "\"\"X\"\"\n"},
        {"\xE9\n", Options{.ASCIItoANSI = true, .mark = Mark::at_start}, "\"\xDA\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(finished(c.line, c.options), c.written) << c.line;
}

// The passes after the first take it that no list this run wrote holds a Ctrl-Z or a CR but
// those of its line ends: a line as read holds neither, and no edit makes one.
TEST(FinishLine, MakesNoCtrlZAndNoCR)
{
    // The zero byte is among the 253 kept, so the line has to travel as a std::string; a C string
    // would end at its first byte.
    std::string every_byte;
    for (int b = 0; b < 256; ++b)
        if (b != '\n' && b != '\r' && b != '\x1A')
            every_byte += static_cast<char>(b);
    const Options cases[] = {
        Options{},
        Options{.ANSItoASCII = true},
        Options{.ASCIItoANSI = true},
        Options{.nodrive = true, .mark = Mark::both},
        Options{.nofiles = true, .ANSItoASCII = true, .mark = Mark::at_end},
    };
    for (const Options& o : cases) {
        const std::string written = finished(every_byte + "\n", o);
        EXPECT_EQ(written.find_first_of("\x1A\r"), std::string::npos) << written;
    }
}
