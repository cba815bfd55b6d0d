/*
 * Describes whole runs of the program as data and hands each to expect_program_case: the
 * parameters or a raw command line, the files laid out beforehand, and the expected exit code,
 * output and remaining files. Cases that should replace vestruma.lst come from combine, those that
 * should end with an error from reject; both start from the same files and build the expected
 * output with echo. A test then overrides the members in which its case differs. The expected
 * messages are spelled out here instead of being taken from messages.hpp, so a changed text there
 * makes a case fail.
 */
#include "support/program_case.hpp"

#include <gtest/gtest.h>

using testing_support::crlf;
using testing_support::expect_program_case;
using testing_support::ProgramCase;

namespace {

// The title and the credit of messages.hpp on one line, then a blank line; the expected output of
// both combine and reject starts with it.
const std::string title =
    "Vestruma v1.0 - Text File Combination Tool (text and files, line by line)\n\n";
// No line feed follows the name: a successful run's output ends right here.
const std::string done = "\n  Create new list as file vestruma.lst";

std::string vestruma()
{
    return testing_support::program_from_environment("VESTRUMA");
}

// The echo lines of parameters as repaired, numbers and lengths right-aligned.
std::string echo(const std::vector<std::string>& repaired)
{
    // A number wider than its column is kept whole. The comparison also stops the unsigned
    // subtraction from wrapping round: 9 in a column of 3 gets two blanks, 5000 gets none.
    auto aligned = [](std::size_t n, std::size_t width) {
        std::string digits = std::to_string(n);
        return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
    };
    std::string lines;
    for (std::size_t i = 0; i < repaired.size(); ++i)
        lines += "  " + aligned(i + 1, 2) +
                 ". Parameter (length:" + aligned(repaired[i].size(), 3) + "):  " + repaired[i] +
                 "\n";
    return lines;
}

// Expected on standard output after the echo when fewer than two parameters are given, while
// not_enough is expected on standard error.
const std::string usage =
    "\nSimple usage:\n"
    "1. Method:  VESTRUMA \"Text_String\" \"file\"\n"
    "            Result in vestruma.lst: Text_String+Content of \"file\" line for line\n"
    "            Example: If you have a list of files \"files.txt\" in form:\n"
    "                     C:\\Windows\\Info.txt\n"
    "                     D:\\Programm\\Readme.txt\n"
    "                     ...\n"
    "            Run VESTRUMA \"Print /p \" \"files.txt\" to create a file in form:\n"
    "                     Print /p C:\\Windows\\Info.txt\n"
    "                     Print /p D:\\Programm\\Readme.txt\n"
    "                     Print /p ...\n\n"
    "2. Method:  VESTRUMA \"file\" \"Text_String\"\n\n"
    "3. Method:  VESTRUMA \"Text_String_1\" \"file\" \"Text_String_2\"\n\n"
    "4. Method:  VESTRUMA \"file1\" \"file2\"\n\n"
    "5. Method:  VESTRUMA \"file1\" \"file2\" \"Text_between_file1_and_file2\"\n";
const std::string not_enough = "ERROR: Not enough parameters! \n";
const std::string not_found = "\n  ERROR: File not found! \n";
const std::string too_many = "\n  ERROR! Too many parameters (allowed max. 3)!\n"
                             "         Or the first parameter contain \\\" \n";

// What vestruma.lst holds before a run, so that a list left alone can be told from a replaced one.
const std::string previous = "previous\r\n";
// Has to stand after `previous`, which it copies: objects at namespace scope in one file are
// initialised in the order they are written. `Print` is a file named like an ordinary text, for
// the case where such a text is taken as a file.
const std::map<std::string, std::string> files = {
    {"files.txt", crlf({"C:\\Windows\\Info.txt", "D:\\Programm\\Readme.txt"})},
    {"names.txt", crlf({"Info.txt", "Readme.txt"})},
    {"left.txt", crlf({"A1", "A2"})},
    {"Print", crlf({"X"})},
    {"vestruma.lst", previous},
};

// A run that puts its result in place; `repaired` are the parameters as echoed.
ProgramCase combine(std::string name, std::vector<std::string> args,
                    std::vector<std::string> repaired, std::string lst)
{
    // An empty optional expects the file to be absent: vestruma.tmp has become vestruma.lst by
    // then.
    return {.name = std::move(name),
            .args = std::move(args),
            .files = files,
            .out = title + echo(repaired) + done,
            .results = {{"vestruma.lst", std::move(lst)}, {"vestruma.tmp", std::nullopt}}};
}

// A run that ends with a parameter error; `tmp` is what stays of vestruma.tmp.
ProgramCase reject(std::string name, std::vector<std::string> args, int code, std::string err,
                   std::optional<std::string> tmp, std::string then_out = {})
{
    // The echo stops at ten parameters, so no more are copied, and the copy is made before `args`
    // is moved from. The parameters are echoed here without repair; a case whose parameter holds a
    // double quote must set `out` itself.
    std::vector<std::string> echoed(args.begin(),
                                    args.begin() + std::min<std::size_t>(args.size(), 10));
    return {.name = std::move(name),
            .args = std::move(args),
            .files = files,
            .exit_code = code,
            .out = title + echo(echoed) + then_out,
            .err = std::move(err),
            .results = {{"vestruma.lst", previous}, {"vestruma.tmp", std::move(tmp)}}};
}

} // namespace

TEST(VestrumaProgram, EchoesParametersRightAligned)
{
    const std::string long_text(5000, 'x');
    // The three outputs of this test are written out literally, so the alignment is checked
    // against fixed text and not against echo, which computes it a second time. That is why
    // `repaired` is left empty: the `out` made from it is replaced.
    ProgramCase usage_example =
        combine("the usage example", {"Print /p ", "files.txt"}, {},
                crlf({"Print /p C:\\Windows\\Info.txt", "Print /p D:\\Programm\\Readme.txt"}));
    usage_example.out = title +
                        "   1. Parameter (length:  9):  Print /p \n"
                        "   2. Parameter (length:  9):  files.txt\n" +
                        done;
    // The length 5000 needs four digits in a column of three and pushes the rest of its line to
    // the right; the text itself must reach both the echo and the result uncut.
    ProgramCase long_parameter =
        combine("a parameter of 5000 characters stays whole", {long_text, "names.txt"}, {},
                crlf({long_text + "Info.txt", long_text + "Readme.txt"}));
    long_parameter.out = title + "   1. Parameter (length:5000):  " + long_text + "\n" +
                         "   2. Parameter (length:  9):  names.txt\n" + done;
    // The eleventh parameter counts towards the error but has no echo line. Number 10 fills the
    // two-digit column that 1 to 9 are padded to.
    std::vector<std::string> eleven = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
    ProgramCase ten_echoed = reject("eleven parameters, ten echoed", eleven, 5, too_many, "");
    ten_echoed.out = title + "   1. Parameter (length:  1):  a\n" +
                     "   2. Parameter (length:  1):  b\n" + "   3. Parameter (length:  1):  c\n" +
                     "   4. Parameter (length:  1):  d\n" + "   5. Parameter (length:  1):  e\n" +
                     "   6. Parameter (length:  1):  f\n" + "   7. Parameter (length:  1):  g\n" +
                     "   8. Parameter (length:  1):  h\n" + "   9. Parameter (length:  1):  i\n" +
                     "  10. Parameter (length:  1):  j\n";
    for (const ProgramCase& c : {usage_example, long_parameter, ten_echoed})
        expect_program_case(vestruma(), c);
}

TEST(VestrumaProgram, CombinesByTheMethodTheFileTestChooses)
{
    // Cases 4 and 5 expect one line more than the files have, because the pass that finds both
    // ends still writes its join: an empty line for method 4, the text " = " alone for method 5.
    // Files of unequal length show the same: `Print` has one line, so the passes give "X" +
    // "Info.txt", then "" + "Readme.txt", then an empty line. Methods 1 to 3 write nothing for the
    // read that finds the end.
    const ProgramCase cases[] = {
        combine("1: text, file", {"copy ", "names.txt"}, {"copy ", "names.txt"},
                crlf({"copy Info.txt", "copy Readme.txt"})),
        combine("2: file, text", {"names.txt", " /y"}, {"names.txt", " /y"},
                crlf({"Info.txt /y", "Readme.txt /y"})),
        combine("3: text, file, text", {"copy ", "names.txt", " A:\\"},
                {"copy ", "names.txt", " A:\\"},
                crlf({"copy Info.txt A:\\", "copy Readme.txt A:\\"})),
        combine("4: file, file", {"left.txt", "names.txt"}, {"left.txt", "names.txt"},
                crlf({"A1Info.txt", "A2Readme.txt", ""})),
        combine("5: file, file, text", {"left.txt", "names.txt", " = "},
                {"left.txt", "names.txt", " = "},
                crlf({"A1 = Info.txt", "A2 = Readme.txt", " = "})),
        combine("a text that names a file is that file", {"Print", "names.txt"},
                {"Print", "names.txt"}, crlf({"XInfo.txt", "Readme.txt", ""})),
        combine("the third parameter is text even when it names a file",
                {"left.txt", "names.txt", "left.txt"}, {"left.txt", "names.txt", "left.txt"},
                crlf({"A1left.txtInfo.txt", "A2left.txtReadme.txt", "left.txt"})),
        // "C:\Windows\" "names.txt" as a DOS start-up splits it.
        combine("a quoted directory gets its closing backslash back",
                {"C:\\Windows\" ", "names.txt"}, {"C:\\Windows\\", "names.txt"},
                crlf({"C:\\Windows\\Info.txt", "C:\\Windows\\Readme.txt"})),
        combine("a double quote inside cuts the text", {"ab\"cd", "names.txt"},
                {"ab\\", "names.txt"}, crlf({"ab\\Info.txt", "ab\\Readme.txt"})),
        combine("the result list replaces its own input", {"> ", "vestruma.lst"},
                {"> ", "vestruma.lst"}, crlf({"> previous"})),
    };
    for (const ProgramCase& c : cases)
        expect_program_case(vestruma(), c);
    // Kept out of the array because `directories` has to be set after combine has built the case.
    // With `sub` counted as text and names.txt as a file, method 1 applies.
    ProgramCase directory = combine("a directory counts as text", {"sub", "names.txt"},
                                    {"sub", "names.txt"}, crlf({"subInfo.txt", "subReadme.txt"}));
    directory.directories = {"sub"};
    expect_program_case(vestruma(), directory);
}

TEST(VestrumaProgram, RejectsParametersThatFitNoMethod)
{
    ProgramCase one_piece = reject("C:\\Windows\\ names.txt typed in one pair of quotes",
                                   {"C:\\Windows\" names.txt"}, 1, not_enough, std::nullopt, usage);
    one_piece.out = title + echo({"C:\\Windows\\"}) + usage;
    // The state of vestruma.tmp is part of each expectation: codes 1 and 3 leave none, code 5
    // leaves an empty one. Both code 3 cases have a second parameter that is no file, and a file
    // followed by two texts fits none of the methods.
    const ProgramCase cases[] = {
        reject("no parameters", {}, 1, not_enough, std::nullopt, usage),
        reject("one parameter", {"names.txt"}, 1, not_enough, std::nullopt, usage),
        one_piece,
        reject("two texts", {"copy ", "nothing.txt"}, 3, not_found, std::nullopt),
        reject("file, text, text", {"names.txt", "copy ", " X"}, 3, not_found, std::nullopt),
        reject("four parameters leave an empty vestruma.tmp", {"names.txt", "names.txt", "a", "b"},
               5, too_many, ""),
    };
    for (const ProgramCase& c : cases)
        expect_program_case(vestruma(), c);
}

// A Windows program splits its command line in its own start-up: a backslash before a double
// quote stands for a literal quote, and a closing quote does not end the parameter.
TEST(VestrumaProgram, RepairsAQuotedDirectoryAsTheWindowsStartUpSplitsIt)
{
    // The command line ends in \" , which stands for a literal quote, so the parameter arrives as
    // " A:" with a double quote behind it and the repair turns that quote into the backslash.
    ProgramCase last =
        combine("a quoted directory as the last parameter", {}, {"copy ", "names.txt", " A:\\"},
                crlf({"copy Info.txt A:\\", "copy Readme.txt A:\\"}));
    last.command_line = R"("copy " names.txt " A:\")";
    ProgramCase one_piece = reject("a quoted directory and a quoted file name make one parameter",
                                   {}, 1, not_enough, std::nullopt, usage);
    one_piece.out = title + echo({"C:\\Windows\\"}) + usage;
    one_piece.command_line = R"("C:\Windows\" "names.txt")";
    // Two backslashes before a quote stand for one backslash and a real closing quote, so this
    // parameter arrives without a double quote and needs no repair.
    ProgramCase doubled = combine("a doubled closing backslash keeps the directory whole", {},
                                  {"C:\\Windows\\", "names.txt"},
                                  crlf({"C:\\Windows\\Info.txt", "C:\\Windows\\Readme.txt"}));
    doubled.command_line = R"("C:\Windows\\" "names.txt")";
    for (const ProgramCase& c : {last, one_piece, doubled})
        expect_program_case(vestruma(), c);
}

TEST(VestrumaProgram, LeavesTheResultListAsItWasWhenTheOutputFails)
{
    const std::vector<std::string> args = {"copy ", "names.txt"};
    const std::string result = crlf({"copy Info.txt", "copy Readme.txt"});
    // A directory that already has the name vestruma.tmp makes the opening fail. It is still there
    // afterwards, so the expectation that the name is absent is removed.
    ProgramCase open_failure = reject("vestruma.tmp cannot be opened", args, 2,
                                      "\n  ERROR: Cannot open output file.\n", std::nullopt);
    open_failure.results.erase("vestruma.tmp");
    open_failure.directories = {"vestruma.tmp"};
    // Here the directory has the name of the result, so all lines are written and only the last
    // step, the rename, fails; vestruma.tmp keeps the complete result. The file vestruma.lst
    // leaves both maps because the directory takes its name.
    ProgramCase rename_failure =
        reject("vestruma.tmp cannot be renamed", args, 4,
               "  ERROR: Cannot rename temp file \"vestruma.tmp\"!\n", result);
    rename_failure.files.erase("vestruma.lst");
    rename_failure.results.erase("vestruma.lst");
    rename_failure.directories = {"vestruma.lst"};
    for (const ProgramCase& c : {open_failure, rename_failure})
        expect_program_case(vestruma(), c);
}

TEST(VestrumaProgram, ReportsATemporaryListThatCannotBeWritten)
{
    // The first result line alone, "copy Info.txt" with CR LF, takes 15 bytes and exceeds the
    // limit of 10. Unlike after a failed rename, no vestruma.tmp may remain.
    ProgramCase write_failure = reject("vestruma.tmp cannot be written", {"copy ", "names.txt"}, 2,
                                       "\n  ERROR: Cannot write output file.\n", std::nullopt);
    write_failure.limits = {.file_size_limit = 10};
    expect_program_case(vestruma(), write_failure);
}
