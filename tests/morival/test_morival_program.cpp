/*
 * Runs the morival program as a separate process on small generated lists and listings, and checks
 * its exit code, standard output, standard error and the files it leaves. The helpers at the top
 * build the two inputs and the expected texts. Most cases go through rebuild(), which describes a
 * successful run; cases for refused arguments or files that cannot be written spell out their
 * fields themselves. The tests hand each case to expect_program_case, while the link tests at the
 * end set up their own directory because a link has to exist before the run. Expected texts are
 * compared with their exact line breaks, so a change to a message must be made here too.
 */
#include "support/program_case.hpp"

#include <gtest/gtest.h>

using testing_support::crlf;
using testing_support::expect_program_case;
using testing_support::ProgramCase;

namespace {

// The banner opens standard output in each expected run, including those that end in an error.
const std::string title = "Morival v1.0 - long file names for lists of short names\n\n";
// Expected on standard output only when the result list was put in place; a run that fails is
// expected to print the banner without it. It ends without a line feed.
const std::string done = "\n Create new list as file morival.lst";

// The path of the program under test comes from the environment, so the same tests can be pointed
// at another build without being compiled again.
std::string morival()
{
    return testing_support::program_from_environment("MORIVAL");
}

// An entry line of a DIR /A /S listing: short name and extension in columns 0 to 11, size,
// date and time up to column 43, the long name from column 44 on.
std::string entry(const std::string& name, const std::string& ext, const std::string& size,
                  const std::string& long_name)
{
    // Fills with blanks up to width w, on the left when `right` is set, on the right otherwise.
    // Text longer than w is not cut: it would push the later columns along, the long name
    // included, so short names must stay within 8 characters and extensions within 3.
    auto pad = [](std::string s, std::size_t w, bool right) {
        std::string fill(w > s.size() ? w - s.size() : 0, ' ');
        return right ? fill + s : s + fill;
    };
    // The widths add up to the fixed columns: 8 + 1 + 3 gives 12, the size field of 14 ends at 26,
    // and the 18 characters of date and time bring the long name to column 44. A one-letter long
    // name therefore makes a line of 45 characters, which one case below relies on.
    return pad(name, 8, false) + " " + pad(ext, 3, false) + pad(size, 14, true) +
           "  01.05.03  12:01 " + long_name;
}

// An empty path gives the header of the root, "C:\" with its backslash; other paths are given in
// their long form, without a leading backslash.
std::string header(const std::string& path)
{
    return " Directory of C:\\" + path;
}

// The root of drive C with Program Files, its Accessories and WordPad in them.
const std::string listing = crlf({
    " Volume in drive C is SYSTEM",
    " Volume Serial Number is 1A2B-3C4D",
    "",
    header(""),
    "",
    entry("PROGRA~1", "", "<DIR>", "Program Files"),
    entry("AUTOEXEC", "BAT", "123", "AUTOEXEC.BAT"),
    "         1 file(s)            123 bytes",
    "",
    header("Program Files"),
    "",
    entry("ACCESS~1", "", "<DIR>", "Accessories"),
    "",
    header("Program Files\\Accessories"),
    "",
    entry("WORDPAD", "EXE", "204.800", "WordPad.exe"),
    "         1 file(s)        204.800 bytes",
});

// The same tree with the listing of Program Files before the root's own.
const std::string unsorted_listing = crlf({
    header("Program Files"),
    entry("ACCESS~1", "", "<DIR>", "Accessories"),
    header(""),
    entry("PROGRA~1", "", "<DIR>", "Program Files"),
    header("Program Files\\Accessories"),
    entry("WORDPAD", "EXE", "204.800", "WordPad.exe"),
});

// Three components, each of which has an entry in `listing`, so this line adds 3 to the number of
// names looked up and none to the misses.
const std::string wordpad = "C:\\PROGRA~1\\ACCESS~1\\WORDPAD.EXE";
// The plain form of the result drops the drive and the first backslash, which is why this text
// starts at the first directory.
const std::string rebuilt = "Program Files\\Accessories\\WordPad.exe";

// The number of lines the program reads, which is one more than the paths given when the list ends
// in a line feed: crlf({wordpad}) counts as 2, the bare wordpad as 1. There is no line feed at the
// end, so whatever follows on standard error must bring its own.
std::string counted(int lines)
{
    return " Lines of " + std::to_string(lines) + " lines complete: " + std::to_string(lines);
}

// The summary of misses, appended to counted() and expected only when there was at least one. Both
// numbers count path components rather than lines: C:\PROGRA~1\NOSUCH~1\X.TXT with only PROGRA~1
// found gives 2 of 3.
std::string missing(int nofound, int ncount)
{
    return "\n\n " + std::to_string(nofound) + " file/path names of " + std::to_string(ncount) +
           " not found!\n";
}

// Describes a run that succeeds: `lst` is the whole expected result list and `err` all of standard
// error. Names that are not found do not change the exit code of 0. Standard output is set to the
// banner and the closing message, so a case under /V has to replace it with the echoed parameters
// and reports.
ProgramCase rebuild(std::string name, std::string list, std::vector<std::string> options,
                    std::string lst, std::string err, std::string dir = listing)
{
    // The two file names come first because the program takes its first two arguments as files,
    // even when they look like options.
    std::vector<std::string> args = {"list.txt", "dir.txt"};
    args.insert(args.end(), options.begin(), options.end());
    // Each successful case also expects morival.tmp to be gone, since the finished temporary list
    // is renamed to morival.lst.
    return {.name = std::move(name),
            .args = args,
            .files = {{"list.txt", list}, {"dir.txt", dir}},
            .exit_code = 0,
            .out = title + done,
            .err = std::move(err),
            .results = {{"morival.lst", lst}, {"morival.tmp", std::nullopt}}};
}

// Makes a path of the given number of components, none of which is in `listing`: path_of(2) is
// C:\D1\D2.
std::string path_of(int components)
{
    std::string path = "C:";
    for (int k = 1; k <= components; ++k)
        path += "\\D" + std::to_string(k);
    return path;
}

} // namespace

// Covers the plain form. In sorted mode the search moves only forward, so with unsorted_listing
// PROGRA~1 is found, but the header of Program Files lies before it and the other two components
// are missed: 2 of 3. Under /pro the same inputs give the full path. A component that is missed
// keeps its short name in the result, and so do those after it.
TEST(MorivalProgram, RebuildsLongNames)
{
    // The numbers follow from the components: four paths of three make 12, with one miss. Empty
    // lines, bare names and a drive alone add nothing to them, though each still writes an empty
    // line. At the limit, 30 and 31 components add up to 61, all missed; the longer line is
    // counted but leaves no line at all in the result, so three lines are read and two written.
    const ProgramCase cases[] = {
        rebuild("plain form, extra line at the end", crlf({wordpad}), {}, crlf({rebuilt, ""}),
                counted(2)),
        rebuild("short names fold a to z", crlf({"c:\\progra~1\\access~1\\wordpad.exe"}), {},
                crlf({rebuilt, ""}), counted(2)),
        rebuild("last line without line feed", wordpad, {}, crlf({rebuilt}), counted(1)),
        rebuild("empty list: one pass, one empty line", "", {}, crlf({""}), counted(1)),
        rebuild("empty line, bare name, drive alone", crlf({"", "FILE.TXT", "C:\\", wordpad}), {},
                crlf({"", "", "", rebuilt, ""}), counted(5)),
        rebuild("miss in sorted mode ends the line's search",
                crlf({"C:\\PROGRA~1\\NOSUCH~1\\X.TXT"}), {},
                crlf({"Program Files\\NOSUCH~1\\X.TXT", ""}), counted(2) + missing(2, 3)),
        rebuild("miss in /pro mode", crlf({"C:\\PROGRA~1\\NOSUCH~1\\X.TXT"}), {"/pro"},
                crlf({"Program Files\\NOSUCH~1\\X.TXT", ""}), counted(2) + missing(2, 3)),
        rebuild("one miss among twelve",
                crlf({wordpad, wordpad, wordpad, "C:\\PROGRA~1\\ACCESS~1\\NOTHERE.TXT"}), {},
                crlf({rebuilt, rebuilt, rebuilt, "Program Files\\Accessories\\NOTHERE.TXT", ""}),
                counted(5) + missing(1, 12)),
        rebuild("sorted mode needs each header after its entry", crlf({wordpad}), {},
                crlf({"Program Files\\ACCESS~1\\WORDPAD.EXE", ""}), counted(2) + missing(2, 3),
                unsorted_listing),
        rebuild("/pro mode takes any order", crlf({wordpad}), {"/PRO"}, crlf({rebuilt, ""}),
                counted(2), unsorted_listing),
        rebuild("the entry search runs on into later directories", crlf({"C:\\DIR1\\X.TXT"}), {},
                crlf({"Dir One\\X from two.txt", ""}), counted(2),
                crlf({header(""), entry("DIR1", "", "<DIR>", "Dir One"),
                      entry("DIR2", "", "<DIR>", "Dir Two"), header("Dir One"),
                      entry("Y", "TXT", "1", "y.txt"), header("Dir Two"),
                      entry("X", "TXT", "1", "X from two.txt")})),
        rebuild(
            "entry lines without long names and short headers", crlf({"C:\\PROGRA~1\\X.TXT"}), {},
            crlf({"PROGRA~1\\X.TXT", ""}), counted(2) + missing(2, 2),
            crlf({header(""), "PROGRA~1     <DIR>", header("PROGRA~1"), "X        TXT      1"})),
        rebuild("an entry of 45 characters has a long name of one", crlf({"C:\\A.TXT"}), {},
                crlf({"a", ""}), counted(2), crlf({header(""), entry("A", "TXT", "1", "a")})),
        rebuild("no root header: nothing is found", crlf({wordpad}), {},
                crlf({"PROGRA~1\\ACCESS~1\\WORDPAD.EXE", ""}), counted(2) + missing(3, 3),
                crlf({entry("PROGRA~1", "", "<DIR>", "Program Files")})),
        rebuild("30 components are written, 31 are not but are counted",
                crlf({path_of(30), path_of(31)}), {}, crlf({path_of(30).substr(3), ""}),
                counted(3) + missing(61, 61)),
    };
    for (const ProgramCase& c : cases)
        expect_program_case(morival(), c);
}

// Covers the forms that put the original beside the quoted long name. Unlike the plain form, an
// empty list line writes nothing here, so three lines read can give one line of result.
TEST(MorivalProgram, WritesThePairForms)
{
    // The left side is the list line after its drive: "C:\" or "C:" is dropped, while a backslash
    // that leads a line without a drive stays. A quoted line loses its opening quote with the
    // drive and keeps the closing one on the left, yet its last name is still found. When the last
    // name is missing, /namebeside puts the short name in the quotes.
    const ProgramCase cases[] = {
        rebuild("/beside", crlf({wordpad, ""}), {"/beside"},
                crlf({"PROGRA~1\\ACCESS~1\\WORDPAD.EXE \"" + rebuilt + "\""}), counted(3)),
        rebuild("/namebeside", crlf({wordpad, ""}), {"/namebeside"},
                crlf({"PROGRA~1\\ACCESS~1\\WORDPAD.EXE \"WordPad.exe\""}), counted(3)),
        rebuild("/namebeside with the last name missing", crlf({"C:\\PROGRA~1\\GONE.TXT"}),
                {"/namebeside"}, crlf({"PROGRA~1\\GONE.TXT \"GONE.TXT\""}),
                counted(2) + missing(1, 2)),
        rebuild("/beside of a line led by a backslash", crlf({"\\PROGRA~1\\ACCESS~1"}), {"/beside"},
                crlf({"\\PROGRA~1\\ACCESS~1 \"Program Files\\Accessories\""}), counted(2)),
        rebuild("/beside of a drive-relative line", crlf({"C:PROGRA~1\\ACCESS~1"}), {"/beside"},
                crlf({"PROGRA~1\\ACCESS~1 \"Program Files\\Accessories\""}), counted(2)),
        rebuild("/beside of a quoted line", crlf({"\"C:\\PROGRA~1\\ACCESS~1\""}), {"/beside"},
                crlf({"PROGRA~1\\ACCESS~1\" \"Program Files\\Accessories\""}), counted(2)),
        rebuild("last line without line feed in a pair form", wordpad, {"/namebeside"},
                crlf({"PROGRA~1\\ACCESS~1\\WORDPAD.EXE \"WordPad.exe\""}), counted(1)),
    };
    for (const ProgramCase& c : cases)
        expect_program_case(morival(), c);
}

// The letter é is byte E9 in Windows-1252 and 82 in code page 850, so a single byte shows whether
// a text was converted.
TEST(MorivalProgram, ConvertsLongNamesToCodePage850)
{
    // Windows-1252 "Café.txt" in the listing; the list line itself keeps its bytes.
    const std::string dir = crlf({header(""), entry("CAF~1", "TXT", "1", "Caf\xE9.txt")});
    // The list has only ASCII characters, so in the cases that use it any accented byte in the
    // result comes from the listing.
    const std::string list = crlf({"C:\\CAF~1.TXT"});
    // In the third case the list line itself ends in E9 and is not found. Its left side must keep
    // E9 while the right side, made from the same characters, gets 82: conversion applies to the
    // rebuilt text even where that text is only the short name.
    const ProgramCase cases[] = {
        rebuild("plain", list, {}, crlf({"Caf\x82.txt", ""}), counted(2), dir),
        rebuild("/noANSItoASCII", list, {"/noansitoascii"}, crlf({"Caf\xE9.txt", ""}), counted(2),
                dir),
        rebuild("/beside converts the rebuilt part only", crlf({"C:\\CAF~1.TXT\xE9"}), {"/beside"},
                crlf({"CAF~1.TXT\xE9 \"CAF~1.TXT\x82\""}), counted(2) + missing(1, 1), dir),
        rebuild("/namebeside converts the name", list, {"/namebeside"},
                crlf({"CAF~1.TXT \"Caf\x82.txt\""}), counted(2), dir),
    };
    for (const ProgramCase& c : cases)
        expect_program_case(morival(), c);
}

// Under /V each miss is reported on standard output, while the totals stay on standard error.
TEST(MorivalProgram, ReportsNamesNotFoundUnderV)
{
    const std::string line = "C:\\PROGRA~1\\NOSUCH~1\\X.TXT";
    ProgramCase c =
        rebuild("/V", crlf({line}), {"/V"}, crlf({"Program Files\\NOSUCH~1\\X.TXT", ""}),
                counted(2) + missing(2, 3));
    // Replaces the output set by rebuild(). The two misses share line number 1, but their own
    // number runs on from 1 to 2. LongLine shows the path as rebuilt up to that moment, the missed
    // name included, so the second report is longer by X.TXT. It starts with ":\", which the
    // result list does not have.
    c.out = title +
            " 1. Parameter (length:  8):  list.txt\n"
            " 2. Parameter (length:  7):  dir.txt\n"
            " 3. Parameter (length:  2):  /V\n"
            "\n   Name not found: NOSUCH~1   Line Nr: 1   Not found Nr: 1\n"
            "   At line: " +
            line +
            "\n   LongLine: :\\Program Files\\NOSUCH~1\n"
            "\n   Name not found: X.TXT   Line Nr: 1   Not found Nr: 2\n"
            "   At line: " +
            line + "\n   LongLine: :\\Program Files\\NOSUCH~1\\X.TXT\n" + done;
    expect_program_case(morival(), c);
}

// Fixes the order of the checks as well as their messages: arguments are judged before files are
// opened, so the cases with names such as nofile must end with code 1 and not with 3, the code for
// a file that is not found.
TEST(MorivalProgram, RejectsArgumentsInOrder)
{
    // The usage text goes to standard output, and the error that comes with it to standard error.
    // The /V echo, when there is one, stands between the banner and this text.
    std::string usage =
        " Simple Usage:\n MORIVAL FileList DIR_List [/beside] [/namebeside] [/pro] "
        "[/noANSItoASCII] [/V]\n\n"
        " Parameters:\n"
        " FileList       Text based list of files (short file names)\n\n"
        " DIR_List       Reference List of dir's and files include long file names\n"
        "                The simple Reference List can create under MS-DOS 7.10,\n"
        "                if NTFSDOS is loaded on NTFS drives, with command:\n"
        "                \"DIR /A /S [drive:] > [target path]DIR_List.txt\"\n"
        "                This method will not work with too many subdirectories!\n\n"
        " /beside        Write original line and new line side by side \n"
        " /namebeside    Write original line and new filename side by side \n"
        " /pro           Pro mode (slow!) to work with unsorted DIR_Lists or NTFSDOS Pro\n"
        " /noANSItoASCII Disable ANSI to ASCII convertion, it's required for NTFSDOS Pro\n"
        " /V             Verbose mode, if you want create a logfile run:\n"
        "                \"MORIVAL Filelist DIR_LIST [options] /V >> morival.log\"\n";
    const std::string not_enough = " ERROR: Not enough parameters! \n\n";
    // Valid inputs for the cases that get as far as opening files, so that only the argument under
    // test can make them fail.
    const std::map<std::string, std::string> files = {{"list.txt", crlf({wordpad})},
                                                      {"dir.txt", listing}};
    // Two files and eight times /pro fill the ten arguments that are looked at. The eleventh would
    // be refused as an invalid parameter if it were read, so a successful run shows that it was
    // not; it also shows that an option may be repeated.
    std::vector<std::string> eleven = {"list.txt", "dir.txt", "/pro",         "/pro",
                                       "/pro",     "/pro",    "/pro",         "/pro",
                                       "/pro",     "/pro",    "not-an-option"};
    // With "/V x bad" the invalid argument is reported without any echo of the parameters, whereas
    // /V alone is echoed before the usage text: the check for invalid options comes before the
    // echo, and the one for too few parameters after it. A missing listing must leave neither a
    // temporary nor a result list behind.
    const ProgramCase cases[] = {
        {.name = "no arguments",
         .args = {},
         .exit_code = 1,
         .out = title + usage,
         .err = not_enough},
        {.name = "/V alone",
         .args = {"/V"},
         .exit_code = 1,
         .out = title + " 1. Parameter (length:  2):  /V\n" + usage,
         .err = not_enough},
        {.name = "invalid third argument before any file is opened",
         .args = {"nofile", "nodir", "/bside"},
         .exit_code = 1,
         .out = title,
         .err = " ERROR: Invalid parameter - /bside\n",
         .results = {{"morival.tmp", std::nullopt}}},
        {.name = "invalid argument comes before the /V echo",
         .args = {"/V", "x", "bad"},
         .exit_code = 1,
         .out = title,
         .err = " ERROR: Invalid parameter - bad\n"},
        {.name = "/beside with /namebeside",
         .args = {"nofile", "nodir", "/beside", "/NameBeside"},
         .exit_code = 1,
         .out = title,
         .err = " ERROR: You can not use /beside and /namebeside at the same time!\n"},
        {.name = "an option word as the list is opened as a file",
         .args = {"/pro", "dir.txt"},
         .files = files,
         .exit_code = 3,
         .out = title,
         .err = " ERROR: File \"/pro\" not found! \n"},
        {.name = "missing listing",
         .args = {"list.txt", "nodir.txt"},
         .files = files,
         .exit_code = 3,
         .out = title,
         .err = " ERROR: File \"nodir.txt\" not found! \n",
         .results = {{"morival.tmp", std::nullopt}, {"morival.lst", std::nullopt}}},
        {.name = "a directory is no list",
         .args = {"sub", "dir.txt"},
         .files = files,
         .exit_code = 3,
         .out = title,
         .err = " ERROR: File \"sub\" not found! \n",
         .directories = {"sub"}},
        {.name = "an 11th argument is never looked at",
         .args = eleven,
         .files = files,
         .exit_code = 0,
         .out = title + done,
         .err = counted(2),
         .results = {{"morival.lst", crlf({rebuilt, ""})}}},
    };
    for (const ProgramCase& c : cases)
        expect_program_case(morival(), c);
}

// The result is written to morival.tmp and then renamed, so a run that fails before the rename
// must leave the previous morival.lst as it was.
TEST(MorivalProgram, PutsTheResultInPlaceOrSaysWhyNot)
{
    // Includes an earlier result, so that a case can tell a list that was replaced from one that
    // was left alone.
    const std::map<std::string, std::string> files = {
        {"list.txt", crlf({wordpad})}, {"dir.txt", listing}, {"morival.lst", "previous\r\n"}};
    // A directory under the name of a file makes a step fail: morival.tmp as a directory stops the
    // opening with code 2, morival.lst as a directory stops the rename with code 5. After a failed
    // rename the complete result stays in morival.tmp. The last two cases read morival.lst as
    // input and replace it in the same run, which works only if the old contents are used before
    // the rename.
    const ProgramCase cases[] = {
        {.name = "a previous result is replaced",
         .args = {"list.txt", "dir.txt"},
         .files = files,
         .out = title + done,
         .err = counted(2),
         .results = {{"morival.lst", crlf({rebuilt, ""})}, {"morival.tmp", std::nullopt}}},
        {.name = "a left-over temporary list does no harm",
         .args = {"list.txt", "dir.txt"},
         .files = {{"list.txt", crlf({wordpad})},
                   {"dir.txt", listing},
                   {"morival.tmp", "left over"}},
         .out = title + done,
         .err = counted(2),
         .results = {{"morival.lst", crlf({rebuilt, ""})}, {"morival.tmp", std::nullopt}}},
        {.name = "the temporary list cannot be opened",
         .args = {"list.txt", "dir.txt"},
         .files = files,
         .exit_code = 2,
         .out = title,
         .err = "\n ERROR: Cannot open output file.\n",
         .results = {{"morival.lst", "previous\r\n"}},
         .directories = {"morival.tmp"}},
        {.name = "the rename fails",
         .args = {"list.txt", "dir.txt"},
         .files = {{"list.txt", crlf({wordpad})}, {"dir.txt", listing}},
         .exit_code = 5,
         .out = title,
         .err = counted(2) + " ERROR: Cannot rename temp file \"morival.tmp\"!\n",
         .results = {{"morival.tmp", crlf({rebuilt, ""})}},
         .directories = {"morival.lst"}},
        {.name = "the list is the previous result itself",
         .args = {"morival.lst", "dir.txt"},
         .files = {{"dir.txt", listing}, {"morival.lst", crlf({wordpad})}},
         .out = title + done,
         .err = counted(2),
         .results = {{"morival.lst", crlf({rebuilt, ""})}, {"morival.tmp", std::nullopt}}},
        {.name = "the listing is the previous result itself",
         .args = {"list.txt", "morival.lst"},
         .files = {{"list.txt", crlf({wordpad})}, {"morival.lst", listing}},
         .out = title + done,
         .err = counted(2),
         .results = {{"morival.lst", crlf({rebuilt, ""})}, {"morival.tmp", std::nullopt}}},
    };
    for (const ProgramCase& c : cases)
        expect_program_case(morival(), c);
}

// A failed write must not replace the earlier result with a shortened one, and the partial
// temporary list must be removed.
TEST(MorivalProgram, ReportsATemporaryListThatCannotBeWritten)
{
    // The result needs 41 bytes, 37 for the path and two line ends of 2, so a limit of 10 makes
    // the write fail. The line count is still expected on standard error ahead of the message, and
    // the exit code is the same 2 as for a list that cannot be opened.
    expect_program_case(
        morival(), {.name = "the temporary list cannot be written",
                    .args = {"list.txt", "dir.txt"},
                    .files = {{"list.txt", crlf({wordpad})},
                              {"dir.txt", listing},
                              {"morival.lst", "previous\r\n"}},
                    .exit_code = 2,
                    .out = title,
                    .err = counted(2) + "\n ERROR: Cannot write output file.\n",
                    .results = {{"morival.lst", "previous\r\n"}, {"morival.tmp", std::nullopt}},
                    .limits = {.file_size_limit = 10}});
}

namespace {

// The temporary list is made fresh: a link left under its name is removed, never written
// through, and the file it leads to stays as it was.
void expect_link_under_the_temporary_name_removed(void (*make_link)(const std::filesystem::path&,
                                                                    const std::filesystem::path&))
{
    // Each call has its own directory, so the two kinds of link cannot affect one another.
    testing_support::TempDir dir;
    dir.write("list.txt", crlf({wordpad}));
    dir.write("dir.txt", listing);
    dir.write("other.txt", "keep me");
    // The existing file is passed first and the link to be made second. The link must be in place
    // before the program starts, or the run would only show the ordinary case.
    make_link(dir.path() / "other.txt", dir.path() / "morival.tmp");
    testing_support::ProgramRun run =
        testing_support::run_program(morival(), {"list.txt", "dir.txt"}, dir.path());
    EXPECT_EQ(run.exit_code, 0);
    // The main check: opening the link for writing would have emptied or overwritten this file.
    EXPECT_EQ(dir.read("other.txt"), "keep me");
    EXPECT_FALSE(dir.exists("morival.tmp"));
    // Stops here when there is no result, since reading it would then tell nothing more.
    ASSERT_TRUE(dir.exists("morival.lst"));
    EXPECT_EQ(dir.read("morival.lst"), crlf({rebuilt, ""}));
}

} // namespace

// A hard link is a second name for the same data, so truncating morival.tmp in place would change
// other.txt as well. Removing the name first leaves the data under its other name.
TEST(MorivalProgram, NeverWritesThroughAHardLinkLeftUnderTheTemporaryName)
{
    // The lambda captures nothing, which lets it convert to the plain function pointer the helper
    // takes.
    expect_link_under_the_temporary_name_removed(
        [](const std::filesystem::path& to, const std::filesystem::path& link) {
            std::filesystem::create_hard_link(to, link);
        });
}

// A symbolic link is followed when it is opened for writing, so here too the name has to be
// removed before the temporary list is created.
TEST(MorivalProgram, NeverWritesThroughASymbolicLinkLeftUnderTheTemporaryName)
{
    // wine takes a Unix symbolic link for the file it leads to, removal included; a Windows
    // symbolic link is a reparse point that DeleteFile removes itself.
    if (!testing_support::runs_natively())
        GTEST_SKIP() << "a Unix symbolic link is no Windows link";
    expect_link_under_the_temporary_name_removed(
        [](const std::filesystem::path& to, const std::filesystem::path& link) {
            // The link holds only the file name, which is resolved from the directory the link is
            // in; both files are in the same one, so it leads to other.txt.
            std::filesystem::create_symlink(to.filename(), link);
        });
}
