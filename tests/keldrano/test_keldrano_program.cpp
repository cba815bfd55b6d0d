/*
 * Runs the built keldrano program and compares exit code, output and files with what each case
 * states. Two helpers build most cases: one for a list edited with success, one for arguments
 * refused with the previous result kept. The cases follow the program's work: an edit pass that
 * cuts the list into pieces, then removal of repeats over the whole list, then reversal. Two tests
 * feed in pseudo-random lists and work out the wanted result with simple models; the last ones
 * make opening, writing, renaming or reading fail.
 */
#include "support/keldrano_model.hpp"
#include "support/program_case.hpp"
#include "support/reading_model.hpp"

#include <gtest/gtest.h>

#include <random>

using testing_support::crlf;
using testing_support::expect_program_case;
using testing_support::ProgramCase;

namespace {

const std::string title = "Keldrano v1.0 - list file editor\n\n";
// No line feed follows this message, and a run that fails prints the title without it.
const std::string done = "  Create new list as file keldrano.lst";

std::string keldrano()
{
    return testing_support::program_from_environment("KELDRANO");
}

// The list file list.txt edited with the options; the result list it must leave.
ProgramCase edit(std::string name, std::string list, std::vector<std::string> options,
                 std::string lst)
{
    // The options keep their order after the list file, since the later of /m and /m1 decides.
    std::vector<std::string> args = {"list.txt"};
    args.insert(args.end(), options.begin(), options.end());
    return {.name = std::move(name),
            .args = args,
            .files = {{"list.txt", std::move(list)}},
            .out = title + done,
            .results = {{"keldrano.lst", std::move(lst)}, {"keldrano.tmp", std::nullopt}}};
}

// A run that must stop before it touches the result: list.txt is there as a file that can be read,
// sub as a directory that must not pass for one, and keldrano.lst has to keep its old bytes. Usage
// text is expected on standard output, error messages on standard error.
ProgramCase rejected(std::string name, std::vector<std::string> args, int code, std::string err,
                     std::string out = {})
{
    return {.name = std::move(name),
            .args = std::move(args),
            .files = {{"list.txt", crlf({"A"})}, {"keldrano.lst", "previous\r\n"}},
            .exit_code = code,
            .out = title + out,
            .err = std::move(err),
            .results = {{"keldrano.lst", "previous\r\n"}, {"keldrano.tmp", std::nullopt}},
            .directories = {"sub"}};
}

// The most characters the edit pass takes of a line at once; one more starts a new piece.
const std::string x7999(7999, 'x');

} // namespace

// A list that ends in a line feed gets one more empty line; one that does not gets none, unless it
// is empty. Quotes go round each piece but not round an empty line, so 7999 x and a y with /m2
// give two pieces that each end in a quote, then a bare empty line. When 7999 characters fill a
// piece, the line feed is left over and makes an empty line of its own.
TEST(KeldranoProgram, EditsEveryLineInOnePass)
{
    // With /nodrive this leaves DIR\FILE.TXT, with /nofiles C:\DIR\. C:FILE.TXT below has no
    // backslash, so neither /nopath nor /nodrive finds anything to cut.
    const std::string path = "C:\\DIR\\FILE.TXT";
    const ProgramCase cases[] = {
        edit("extra empty line at the end", crlf({path}), {"/nodrive"},
             crlf({"DIR\\FILE.TXT", ""})),
        edit("last line without line feed", "A\r\n" + path, {"/nofiles"}, crlf({"A", "C:\\DIR\\"})),
        edit("empty list: one empty line", "", {"/nopath"}, crlf({""})),
        edit("empty lines stay empty, without quotes", "A\r\n\r\nB", {"/m"},
             crlf({"\"A\"", "", "\"B\""})),
        edit("/m1 then /m: both ends", crlf({"A"}), {"/m1", "/m"}, crlf({"\"A\"", ""})),
        edit("/m then /m1: the start only", crlf({"A"}), {"/m", "/m1"}, crlf({"\"A", ""})),
        edit("/m2", crlf({"A"}), {"/M2"}, crlf({"A\"", ""})),
        edit("/nopath with /nodrive", crlf({"C:FILE.TXT"}), {"/nopath", "/nodrive"},
             crlf({"C:FILE.TXT", ""})),
        edit("quotes, then the code page", crlf({"\x93X\xE9"}), {"/m", "/ANSItoASCII"},
             crlf({"\"\"X\x82\"", ""})),
        edit("to Windows-1252", crlf({"Caf\x82"}), {"/asciitoansi"}, crlf({"Caf\xE9", ""})),
        edit("CRs dropped, Ctrl-Z ends the data",
             "A\rB\r\nC\x1A"
             "D\r\n",
             {"/nodrive"}, crlf({"AB", "C"})),
        edit("a line of 8000 arrives in two pieces", x7999 + "y\r\n", {"/m2"},
             crlf({x7999 + "\"", "y\"", ""})),
        edit("a line of 7999 leaves its line feed as an empty line", x7999 + "\r\nA\r\n", {"/m1"},
             crlf({"\"" + x7999, "", "\"A", ""})),
    };
    for (const ProgramCase& c : cases)
        expect_program_case(keldrano(), c);
}

TEST(KeldranoProgram, DropsALineEqualToTheOneBeforeIt)
{
    const ProgramCase cases[] = {
        edit("exact adjacent repeats only, case counts",
             crlf({"C:\\A\\X.TXT", "C:\\A\\X.TXT", "c:\\a\\x.txt", "C:\\A\\X.TXT"}), {"/nodouble"},
             crlf({"C:\\A\\X.TXT", "c:\\a\\x.txt", "C:\\A\\X.TXT", ""})),
        edit("compared after the edits", crlf({"C:\\A\\X.TXT", "D:\\B\\X.TXT"}),
             {"/nopath", "/nodouble"}, crlf({"X.TXT", ""})),
        edit("empty lines in a row become one, the extra one too", crlf({"A", "", "", ""}),
             {"/nodouble"}, crlf({"A", ""})),
        edit("without a final line feed no extra line", "A\r\nA", {"/nodouble"}, crlf({"A"})),
        edit("a dropped line is still the one compared with", crlf({"A", "A", "A", "B"}),
             {"/nodouble"}, crlf({"A", "B", ""})),
        edit("/split: a repeated line gives no pieces", crlf({"C:\\A", "C:\\A", "C:\\B"}),
             {"/split", "/nodouble"},
             crlf({"C:", "C:\\", "C:\\", "C:\\A", "C:", "C:\\", "C:\\", "C:\\B"})),
    };
    for (const ProgramCase& c : cases)
        expect_program_case(keldrano(), c);
}

TEST(KeldranoProgram, DropsAdjacentRepeatsInLinesTakenAsTheyAre)
{
    // Runs of equal lines in CR LF across the reader's blocks, now and then a line that must be
    // read on its own (a line feed alone, a CR inside, a line in pieces) among them.
    std::mt19937 random(9);
    std::string list;
    while (list.size() < 900'000) {
        // About one line in 300 has 7990 to 8009 characters, on both sides of the 7999 a piece can
        // hold. The others have at most 5 of one letter, so neighbours are often equal by chance
        // as well.
        std::size_t length = random() % 300 == 0 ? 7990 + random() % 20 : random() % 6;
        std::string line(length, static_cast<char>('a' + random() % 3));
        if (random() % 50 == 0)
            line.insert(random() % (line.size() + 1), "\r");
        const char* end = random() % 40 == 0 ? "\n" : "\r\n";
        for (std::size_t n = 1 + random() % 3; n > 0; --n)
            list += line + end;
    }
    std::string kept;
    std::string before;
    // Without this flag an empty first line would pass for a repeat of the still empty `before`.
    bool first = true;
    testing_support::for_each_read(list, 7999, [&](std::string_view read, bool) {
        std::string_view text = read.substr(0, read.find('\n'));
        if (first || text != before)
            kept += std::string(text) + "\r\n";
        // Copied into a string, so that the next comparison does not rest on the memory behind
        // this view.
        before = text;
        first = false;
    });
    expect_program_case(keldrano(), edit("900 KB", list, {"/nodouble"}, kept));
}

// With no edit of the characters the lines are copied from where the reader holds them; the
// reading rules stay the same.
TEST(KeldranoProgram, CopiesAnUneditedListByTheReadingRules)
{
    // Two pieces of 7999 x from one line count as repeats. The line feed left over gives an empty
    // line, and the extra one at the end repeats that, so two lines remain. An empty list gives
    // one empty line with /nodouble but nothing with /reverse, as reversal leaves blank lines out.
    const ProgramCase cases[] = {
        edit("CRs dropped, Ctrl-Z ends the data",
             "A\rB\r\nC\x1A"
             "D\r\n",
             {"/nodouble"}, crlf({"AB", "C"})),
        edit("a line of 8000 arrives in two pieces", x7999 + "y\r\n", {"/nodouble"},
             crlf({x7999, "y", ""})),
        edit("a line of 7999 leaves its line feed as an empty line", x7999 + "\r\nA\r\n",
             {"/nodouble"}, crlf({x7999, "", "A", ""})),
        edit("equal pieces of one line are repeats", x7999 + x7999 + "\r\n", {"/nodouble"},
             crlf({x7999, ""})),
        edit("empty list: one empty line", "", {"/nodouble"}, crlf({""})),
        edit("empty list reversed: nothing", "", {"/reverse"}, ""),
    };
    for (const ProgramCase& c : cases)
        expect_program_case(keldrano(), c);
}

TEST(KeldranoProgram, SplitsPathsIntoTheirLevels)
{
    const ProgramCase cases[] = {
        edit("every level, no trailing empty line", crlf({"C:\\DIR\\SUB\\FILE.TXT", "DIRS\\F"}),
             {"/split"},
             crlf({"C:", "C:\\", "C:\\", "C:\\DIR", "C:\\DIR\\SUB", "C:\\DIR\\SUB\\FILE.TXT",
                   "DIRS", "DIRS\\F"})),
        edit("an empty list gives nothing", "", {"/split"}, ""),
        edit("pieces of different lines repeat", crlf({"\\AB\\X", "\\AB\\Y", ""}), {"/split"},
             crlf({"\\", "\\AB\\", "\\AB\\X", "\\", "\\AB\\", "\\AB\\Y"})),
    };
    for (const ProgramCase& c : cases)
        expect_program_case(keldrano(), c);
}

TEST(KeldranoProgram, RemovesRepeatsAndReversesTheWholeList)
{
    // The edit pass cuts this into pieces of 7999 and 1001. A later line of 7999 x therefore
    // repeats the first piece and is dropped, while its left-over line feed stays as the empty
    // line at the end.
    const std::string x9000(9000, 'x');
    // Repeats are removed before the list is reversed, whatever the order of the options: A, b, a,
    // B, c becomes A, b, c and then c, b, A, where reversing first would keep c, B, a. The later
    // passes must not cut lines again, as a quoted piece can be 8001 characters long.
    const ProgramCase cases[] = {
        edit("/nodoubleC: the first occurrence in its own case", crlf({"A", "b", "a", "B", "a"}),
             {"/nodoubleC"}, crlf({"A", "b", ""})),
        edit("/NODOUBLEC folds only a to z", crlf({"C:\\D\xD6S", "c:\\d\xF6s", "c:\\d\xD6s"}),
             {"/NODOUBLEC"}, crlf({"C:\\D\xD6S", "c:\\d\xF6s", ""})),
        edit("/nodoubleC far apart", crlf({"X", "Y", "Z", "x", "Y"}), {"/nodoublec"},
             crlf({"X", "Y", "Z", ""})),
        edit("/reverse leaves blank lines out", crlf({"a", "", "b", ""}), {"/reverse"},
             crlf({"b", "a"})),
        edit("/reverse of an empty list", "", {"/reverse"}, ""),
        edit("/reverse of one line", "a", {"/reverse"}, crlf({"a"})),
        edit("/nodoubleC first, then /reverse", crlf({"A", "b", "a", "B", "c"}),
             {"/reverse", "/nodoubleC"}, crlf({"c", "b", "A"})),
        edit("a line of 7999 and its line feed stays whole", crlf({x9000, "y", x9000, x7999}),
             {"/nodoubleC"}, crlf({x7999, x9000.substr(7999), "y", ""})),
        edit("and is reversed whole", crlf({x9000, "y", x9000, x7999}), {"/nodoubleC", "/reverse"},
             crlf({"y", x9000.substr(7999), x7999})),
        edit("quoted pieces over 7999 stay whole", crlf({x7999, "y"}), {"/m", "/reverse"},
             crlf({"\"y\"", "\"" + x7999 + "\""})),
        // The first pass ends the data at a Ctrl-Z; the later ones read no further than it wrote.
        edit("a Ctrl-Z ends the data of every pass", "a\r\nB\r\nA\r\nc\x1A" + crlf({"d", "e"}),
             {"/nodoubleC", "/reverse"}, crlf({"c", "B", "a"})),
    };
    for (const ProgramCase& c : cases)
        expect_program_case(keldrano(), c);
}

TEST(KeldranoProgram, LinearPassesAgreeWithASimpleReference)
{
    // The standard lays down this generator's sequence for a given seed, so a list that fails
    // comes back on the next run.
    std::mt19937 random(5);
    // The bytes \xE9 and \xC9 are the small and capital form of one letter in Windows-1252, and
    // must still count as different.
    const std::string letters = "abcXYZ\\:\xE9\xC9";
    std::vector<std::string> lines;
    for (int k = 0; k < 20000; ++k) {
        // About a quarter of the lines repeat an earlier one with some small letters made
        // capitals, so a comparison that minds case would miss many of them.
        if (!lines.empty() && random() % 4 == 0) {
            std::string repeat = lines[random() % lines.size()];
            for (char& c : repeat)
                if (random() % 2 && c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            lines.push_back(repeat);
            continue;
        }
        // About one new line in 100 has 7990 to 27989 characters, which makes up to four pieces.
        std::size_t length = random() % 100 == 0 ? 7990 + random() % 20000 : random() % 12;
        std::string line;
        while (line.size() < length)
            line += letters[random() % letters.size()];
        lines.push_back(line);
    }
    // The pieces of the line edit pass, then the first occurrences, last to first, not blank.
    std::vector<std::string> pieces;
    // Cutting has to come first, as the later passes see pieces and not the lines of list.txt: a
    // piece of one long line may repeat a piece of another.
    testing_support::for_each_read(crlf(lines), 7999, [&](std::string_view read, bool) {
        pieces.emplace_back(read.substr(0, read.find('\n')));
    });
    const std::vector<std::string> expected =
        testing_support::reversed_without_blanks(testing_support::without_repeats(pieces));
    expect_program_case(
        keldrano(), edit("20000 lines", crlf(lines), {"/nodoubleC", "/reverse"}, crlf(expected)));
}

// The checks have a fixed order, and the first that fails decides the message: an unknown
// argument, too few arguments (usage, code 1), no list file (code 3), then the forbidden pairs of
// path options, code pages, and quotes with /split. Some cases carry two mistakes to pin that
// order: /nopath with /nofiles and no list must report the file, not the pair.
TEST(KeldranoProgram, RejectsArgumentsInOrder)
{
    // Standard output is compared whole, so each space and spelling here must match what the
    // program prints.
    const std::string usage =
        "  Simple Usage:\n  KELDRANO filelist [/nodouble] [/nodoubleC] [/nodrive] [/nofiles] "
        "[/nopath]\n"
        "                    [/ANSItoACSII] [/ACSIItoANSI] [/m] [/reverse] [/split]\n"
        "  Parameters:\n"
        "  filelist     Text based list of files\n\n"
        "  /noDouble    Remove double lines\n"
        "  /noDoubleC   Remove double lines from the complete file (it work very slow!)\n"
        "  /noDrive     Remove the drive path of the line (example: c:\\)\n"
        "               (remove all text before :\\ include :\\ itself)\n"
        "  /noFiles     Remove the file name of the line)\n"
        "               (remove all text after the last \\ )\n"
        "  /noPath      Remove complete path of the line\n"
        "               (remove all text before the last \\ include \\ itself)\n"
        "  /m           Add character \" (quotation marks) at begin and end of every line\n"
        "  /m1          Add character \" (quotation marks) only at begin of every line\n"
        "  /m2          Add character \" (quotation marks) only at end of every line\n"
        "  /reverse     Reverse the file line for line (it work very slow!)\n"
        "  /split       Split path structure\n"
        "  /ANSItoACSII Convert ANSI to ASCII characters\n"
        "  /ACSIItoANSI Convert ASCII to ANSI characters\n";
    auto invalid = [](const std::string& arg) {
        return "  ERROR: Invalid parameter - " + arg + "\n";
    };
    const std::string no_file = "  ERROR: No file parameter or file not found! \n";
    const ProgramCase cases[] = {
        rejected("no arguments", {}, 1, "", usage),
        rejected("one readable file", {"list.txt"}, 1, "", usage),
        rejected("one invalid argument, no usage", {"nofile.txt"}, 1, invalid("nofile.txt")),
        rejected("the first invalid argument ends the scan", {"list.txt", "/bad1", "/bad2"}, 1,
                 invalid("/bad1")),
        rejected("an invalid argument comes before the usage", {"/nodoubles"}, 1,
                 invalid("/nodoubles")),
        rejected("usage words are no options", {"list.txt", "/ANSItoACSII"}, 1,
                 invalid("/ANSItoACSII")),
        rejected("no prefix of an option", {"list.txt", "/nodoubl"}, 1, invalid("/nodoubl")),
        rejected("nothing attached", {"list.txt", "/m3"}, 1, invalid("/m3")),
        rejected("a directory is no list file", {"sub", "/nodouble"}, 1, invalid("sub")),
        rejected("no list file", {"/nodouble", "/split"}, 3, no_file),
        rejected("no list file comes before the combinations", {"/nopath", "/nofiles"}, 3, no_file),
        rejected("/nopath with /nofiles",
                 {"list.txt", "/ASCIItoANSI", "/ANSItoASCII", "/NOFILES", "/nopath"}, 1,
                 "  ERROR: You can not use /noPath and /nofiles at the same time!\n"),
        rejected("both code pages", {"list.txt", "/split", "/m", "/ansitoascii", "/asciitoansi"}, 1,
                 "  ERROR: You can not use /ANSItoASCII and /ASCIItoANSI at the same time!\n"),
        rejected("quotes with /split", {"list.txt", "/m2", "/split"}, 1,
                 "  ERROR: You can not use /m[1,2] and /split at the same time!\n\n"
                 "  Use: \n  KELDRANO [parameters] /split \n  and then\n"
                 "  KELDRANO keldrano.lst /m[1,2] \n"),
    };
    for (const ProgramCase& c : cases)
        expect_program_case(keldrano(), c);
}

TEST(KeldranoProgram, TakesTheLastReadableFileAndOnlyTwentyArguments)
{
    // The twenty that count are list.txt and 19 options. The 21st would end the run with code 1 if
    // it were looked at.
    std::vector<std::string> twenty_one(20, "/nodouble");
    twenty_one[0] = "list.txt";
    twenty_one.push_back("not-an-option");
    const std::map<std::string, std::string> files = {{"a.lst", crlf({"A"})},
                                                      {"b.lst", crlf({"B"})}};
    // The last case can read and replace the same file because the new lines go to keldrano.tmp
    // first, which takes the name keldrano.lst at the end.
    const ProgramCase cases[] = {
        {.name = "the last file that opens is the list",
         .args = {"a.lst", "b.lst", "/nodouble"},
         .files = files,
         .out = title + done,
         .results = {{"keldrano.lst", crlf({"B", ""})}}},
        {.name = "a 21st argument is never looked at",
         .args = twenty_one,
         .files = {{"list.txt", crlf({"A", "A"})}},
         .out = title + done,
         .results = {{"keldrano.lst", crlf({"A", ""})}}},
        {.name = "keldrano.lst edits itself",
         .args = {"keldrano.lst", "/m"},
         .files = {{"keldrano.lst", crlf({"A", "B"})}},
         .out = title + done,
         .results = {{"keldrano.lst", crlf({"\"A\"", "\"B\"", ""})},
                     {"keldrano.tmp", std::nullopt}}},
    };
    for (const ProgramCase& c : cases)
        expect_program_case(keldrano(), c);
}

TEST(KeldranoProgram, PutsTheResultInPlaceOrSaysWhyNot)
{
    const std::map<std::string, std::string> files = {{"list.txt", crlf({"C:\\A\\B"})},
                                                      {"keldrano.lst", "previous\r\n"}};
    // Directories under the names of the lists force the failures. With keldrano.tmp as one,
    // opening fails with code 2 and the old list stays. With keldrano.lst as one, the rename fails
    // with code 4 and keldrano.tmp keeps the new list; its empty last line shows that /reverse had
    // not run yet, as that pass would have left it out.
    const ProgramCase cases[] = {
        {.name = "a left-over temporary list does no harm",
         .args = {"list.txt", "/nodrive"},
         .files = {{"list.txt", crlf({"C:\\A\\B"})}, {"keldrano.tmp", "left over"}},
         .out = title + done,
         .results = {{"keldrano.lst", crlf({"A\\B", ""})}, {"keldrano.tmp", std::nullopt}}},
        {.name = "the temporary list cannot be opened",
         .args = {"list.txt", "/nodrive"},
         .files = files,
         .exit_code = 2,
         .out = title,
         .err = "\n  ERROR: Cannot open output file. \n",
         .results = {{"keldrano.lst", "previous\r\n"}},
         .directories = {"keldrano.tmp"}},
        {.name = "the rename fails",
         .args = {"list.txt", "/nodrive", "/reverse"},
         .files = {{"list.txt", crlf({"C:\\A\\B"})}},
         .exit_code = 4,
         .out = title,
         .err = "  ERROR: Cannot rename temp file \"keldrano.tmp\"!\n",
         .results = {{"keldrano.tmp", crlf({"A\\B", ""})}},
         .directories = {"keldrano.lst"}},
    };
    for (const ProgramCase& c : cases)
        expect_program_case(keldrano(), c);
}

TEST(KeldranoProgram, ReportsATemporaryListThatCannotBeWritten)
{
    // The edited list needs 10 bytes, C:\A\B with CR LF and the empty line, twice the limit.
    // Unlike a failed rename, a failed write leaves no temporary list.
    expect_program_case(
        keldrano(), {.name = "the temporary list cannot be written",
                     .args = {"list.txt", "/nodoubleC"},
                     .files = {{"list.txt", crlf({"C:\\A\\B"})}, {"keldrano.lst", "previous\r\n"}},
                     .exit_code = 2,
                     .out = title,
                     .err = "\n  ERROR: Cannot write output file. \n",
                     .results = {{"keldrano.lst", "previous\r\n"}, {"keldrano.tmp", std::nullopt}},
                     .limits = {.file_size_limit = 5}});
}

TEST(KeldranoProgram, ReportsAListThatFailsToRead)
{
    // Reading a process's own memory at offset 0 fails; only a native Linux run meets that.
    if (!testing_support::runs_natively())
        GTEST_SKIP() << "needs /proc of the host";
    // The path opens, so it is accepted as the list file, and the failure comes later with a code
    // of its own, 6 and not the 3 of an absent list.
    expect_program_case(keldrano(), {.name = "read error",
                                     .args = {"/proc/self/mem", "/nodrive"},
                                     .exit_code = 6,
                                     .out = title,
                                     .err = "  ERROR: Cannot read file \"/proc/self/mem\"!\n",
                                     .results = {{"keldrano.tmp", std::nullopt}}});
}
