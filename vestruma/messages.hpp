// Every text vestruma prints and every exit code it ends with.
#pragma once

#include "lib/console.hpp"
#include "lib/credit_text.hpp"
#include "lib/run_frame.hpp"

#include <array>
#include <string>
#include <string_view>

namespace vestruma {

using listtools::Failure;

inline constexpr std::string_view stem = "vestruma";
// Ends in a blank because the credit follows on the same line.
inline constexpr std::string_view title = "Vestruma v1.0 - Text File Combination Tool ";
// Encoded at compile time into a table and a check value, both of which go into `frame`; a credit
// that no longer matches ends the run with the `damaged` failure before any parameter is echoed.
inline constexpr auto credit = listtools::encode_credit("(text and files, line by line)");

inline constexpr std::string_view final_message = "\n  Create new list as file vestruma.lst";

// The usage text after its first line, which goes to standard error.
inline constexpr std::array<std::string_view, 15> usage_text = {
    "\nSimple usage:\n",
    "1. Method:  VESTRUMA \"Text_String\" \"file\"\n",
    "            Result in vestruma.lst: Text_String+Content of \"file\" line for line\n",
    "            Example: If you have a list of files \"files.txt\" in form:\n",
    "                     C:\\Windows\\Info.txt\n",
    "                     D:\\Programm\\Readme.txt\n",
    "                     ...\n",
    "            Run VESTRUMA \"Print /p \" \"files.txt\" to create a file in form:\n",
    "                     Print /p C:\\Windows\\Info.txt\n",
    "                     Print /p D:\\Programm\\Readme.txt\n",
    "                     Print /p ...\n\n",
    "2. Method:  VESTRUMA \"file\" \"Text_String\"\n\n",
    "3. Method:  VESTRUMA \"Text_String_1\" \"file\" \"Text_String_2\"\n\n",
    "4. Method:  VESTRUMA \"file1\" \"file2\"\n\n",
    "5. Method:  VESTRUMA \"file1\" \"file2\" \"Text_between_file1_and_file2\"\n",
};

// The echo of parameter `i` as repaired.
inline std::string parameter_echo(int i, std::string_view repaired)
{
    return "  " + listtools::right_aligned(i, 2) + ". Parameter (length:" +
           listtools::right_aligned(static_cast<long long>(repaired.size()), 3) +
           "):  " + std::string(repaired) + "\n";
}

// The third member is text for standard output, the usage; the message before it goes to standard
// error.
inline Failure not_enough_parameters()
{
    std::string usage;
    for (std::string_view row : usage_text)
        usage += row;
    return {1, "ERROR: Not enough parameters! \n", usage};
}

// For two or three parameters that select_method finds no method for, such as two texts.
inline Failure file_not_found()
{
    return {3, "\n  ERROR: File not found! \n"};
}

// The second line points at a first parameter that ends in a backslash before its closing
// quote: the quotes behind it pair up anew and the parameters fall apart into more pieces.
inline Failure too_many_parameters()
{
    return {5, "\n  ERROR! Too many parameters (allowed max. 3)!\n"
               "         Or the first parameter contain \\\" \n"};
}

// Takes the path because the file that fails is known only during the run; `frame` therefore holds
// this function and not a finished Failure.
inline Failure cannot_read(std::string_view path)
{
    return {6, "  ERROR: Cannot read file \"" + std::string(path) + "\"!\n"};
}

inline Failure cannot_copy(std::string_view path)
{
    return {2, "\n  ERROR: Cannot write temporary copy of file \"" + std::string(path) + "\"!\n"};
}

// Gives the shared run frame vestruma's texts and exit codes. Codes 2 and 4 each stand for several
// failures, so only the message tells them apart. This matters most for code 2: after
// `open_failure` or `write_failure` the old vestruma.lst is still there, whereas `not_on_disk`
// reports that the new one is already in place. The file names inside the messages are written out
// and do not follow `stem`, so a change of one needs a change of the other.
inline const listtools::ToolFrame frame = {
    .stem = stem,
    .title = title,
    .credit = credit.table,
    .credit_check = credit.check,
    .damaged = {7, "  ERROR: Program file damaged!\n"},
    .open_failure = {2, "\n  ERROR: Cannot open output file.\n"},
    .write_failure = {2, "\n  ERROR: Cannot write output file.\n"},
    .rename_failure = {4, "  ERROR: Cannot rename temp file \"vestruma.tmp\"!\n"},
    .output_failure = {8, "  ERROR: Cannot write standard output.\n"},
    .temporary_list_replaced = {4,
                                "  ERROR: Another program replaced temp file \"vestruma.tmp\"!\n"},
    .not_on_disk =
        {2, "\n  ERROR: New list vestruma.lst in place, but not known to be on the disk.\n"},
    .out_of_memory = {listtools::resources_exhausted, "\n  ERROR: Not enough memory!\n"},
    .read_failure = cannot_read,
    .copy_failure = cannot_copy,
    .lock_wait_notice =
        "  Waiting for another run that writes vestruma.lst in this directory ...\n",
    .no_lock_notice =
        "  WARNING: No lock for vestruma.lst, another run may write it at the same time.\n",
};

} // namespace vestruma
