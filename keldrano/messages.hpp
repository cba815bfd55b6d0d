// Every text keldrano prints and every exit code it ends with.
#pragma once

#include "lib/credit_text.hpp"
#include "lib/run_frame.hpp"

#include <array>
#include <string>
#include <string_view>

namespace keldrano {

using listtools::Failure;

// The list output is given this stem while later passes open result_list, so the two must go on
// naming the same file.
inline constexpr std::string_view stem = "keldrano";
inline constexpr std::string_view result_list = "keldrano.lst";
inline constexpr std::string_view title = "Keldrano v1.0 ";
inline constexpr auto credit = listtools::encode_credit("- list file editor");

// The list name is spelled out here and in failures below, so changing result_list leaves these
// texts as they are.
inline constexpr std::string_view final_message = "  Create new list as file keldrano.lst";

// It spells two option words /ANSItoACSII and /ACSIItoANSI; only /ANSItoASCII and /ASCIItoANSI
// are accepted.
inline constexpr std::array<std::string_view, 19> usage_text = {
    "  Simple Usage:\n  KELDRANO filelist [/nodouble] [/nodoubleC] [/nodrive] [/nofiles] "
    "[/nopath]\n",
    "                    [/ANSItoACSII] [/ACSIItoANSI] [/m] [/reverse] [/split]\n",
    "  Parameters:\n",
    "  filelist     Text based list of files\n\n",
    "  /noDouble    Remove double lines\n",
    "  /noDoubleC   Remove double lines from the complete file (it work very slow!)\n",
    "  /noDrive     Remove the drive path of the line (example: c:\\)\n",
    "               (remove all text before :\\ include :\\ itself)\n",
    "  /noFiles     Remove the file name of the line)\n",
    "               (remove all text after the last \\ )\n",
    "  /noPath      Remove complete path of the line\n",
    "               (remove all text before the last \\ include \\ itself)\n",
    "  /m           Add character \" (quotation marks) at begin and end of every line\n",
    "  /m1          Add character \" (quotation marks) only at begin of every line\n",
    "  /m2          Add character \" (quotation marks) only at end of every line\n",
    "  /reverse     Reverse the file line for line (it work very slow!)\n",
    "  /split       Split path structure\n",
    "  /ANSItoACSII Convert ANSI to ASCII characters\n",
    "  /ACSIItoANSI Convert ASCII to ANSI characters\n",
};

inline Failure invalid_parameter(std::string_view arg)
{
    // A literal and a string_view cannot be added, hence the copy; the argument /x gives "  ERROR:
    // Invalid parameter - /x".
    return {1, "  ERROR: Invalid parameter - " + std::string(arg) + "\n"};
}

inline Failure usage()
{
    std::string text;
    // The rows bring their own line feeds and are joined as they stand; a row without one would
    // run into the next.
    for (std::string_view row : usage_text)
        text += row;
    // The help goes into the third member and the second, where the other failures have their
    // error line, stays empty.
    return {1, "", text};
}

inline Failure no_list_file()
{
    return {3, "  ERROR: No file parameter or file not found! \n"};
}

inline Failure nopath_with_nofiles()
{
    return {1, "  ERROR: You can not use /noPath and /nofiles at the same time!\n"};
}

// The two conversions map in opposite directions between code page 850 and Windows-1252, so a line
// can be taken for only one of them.
inline Failure both_code_pages()
{
    return {1, "  ERROR: You can not use /ANSItoASCII and /ASCIItoANSI at the same time!\n"};
}

// With the hint to split in one run and add the quotes in a second one.
inline Failure quotes_with_split()
{
    return {1, "  ERROR: You can not use /m[1,2] and /split at the same time!\n\n"
               "  Use: \n  KELDRANO [parameters] /split \n  and then\n"
               "  KELDRANO keldrano.lst /m[1,2] \n"};
}

// The second and third passes find no result list of the pass before them.
inline Failure result_list_not_found()
{
    return {3, "  ERROR: File \"keldrano.lst\" not found! \n"};
}

// frame keeps this function rather than a finished Failure, because the path is known only when a
// read fails; its signature has to fit that member.
inline Failure cannot_read(std::string_view path)
{
    return {6, "  ERROR: Cannot read file \"" + std::string(path) + "\"!\n"};
}

inline Failure cannot_copy(std::string_view path)
{
    // The code is 2, as for the output files in frame, because the failure is in writing the copy.
    return {2, "\n  ERROR: Cannot write temporary copy of file \"" + std::string(path) + "\"!\n"};
}

// Designated initializers must follow the order in which ToolFrame declares its members. Code 2
// covers opening, writing and copying, and 4 both temp file failures, so only the text tells them
// apart. not_on_disk also ends with 2 although the new list is in place, so that code does not
// mean the old list still stands.
inline const listtools::ToolFrame frame = {
    .stem = stem,
    .title = title,
    .credit = credit.table,
    .credit_check = credit.check,
    .damaged = {7, "  ERROR: Program file damaged!\n"},
    .open_failure = {2, "\n  ERROR: Cannot open output file. \n"},
    .write_failure = {2, "\n  ERROR: Cannot write output file. \n"},
    .rename_failure = {4, "  ERROR: Cannot rename temp file \"keldrano.tmp\"!\n"},
    .output_failure = {8, "  ERROR: Cannot write standard output.\n"},
    .temporary_list_replaced = {4,
                                "  ERROR: Another program replaced temp file \"keldrano.tmp\"!\n"},
    .not_on_disk =
        {2, "\n  ERROR: New list keldrano.lst in place, but not known to be on the disk. \n"},
    .out_of_memory = {listtools::resources_exhausted, "\n  ERROR: Not enough memory!\n"},
    .read_failure = cannot_read,
    .copy_failure = cannot_copy,
    .lock_wait_notice =
        "  Waiting for another run that writes keldrano.lst in this directory ...\n",
    .no_lock_notice =
        "  WARNING: No lock for keldrano.lst, another run may write it at the same time.\n",
};

} // namespace keldrano
