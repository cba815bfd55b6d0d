// Every text morival prints and every exit code it ends with.
#pragma once

#include "lib/credit_text.hpp"
#include "lib/run_frame.hpp"

#include <array>
#include <string>
#include <string_view>

namespace morival {

using listtools::Failure;

inline constexpr std::string_view stem = "morival";
inline constexpr std::string_view title = "Morival v1.0 ";
// Encoded at compile time; `frame` takes both the table and the check from this one object, so the
// two stay matched.
inline constexpr auto credit =
    listtools::encode_credit("- long file names for lists of short names");

// Goes out only after replace_result_list has returned, so a failed replacement never announces a
// new list.
inline constexpr std::string_view final_message = "\n Create new list as file morival.lst";

// Rows carry their own line breaks because not_enough_parameters joins them without separators.
// The first row is two adjacent literals.
inline constexpr std::array<std::string_view, 14> usage_text = {
    " Simple Usage:\n MORIVAL FileList DIR_List [/beside] [/namebeside] [/pro] [/noANSItoASCII] "
    "[/V]\n\n",
    " Parameters:\n",
    " FileList       Text based list of files (short file names)\n\n",
    " DIR_List       Reference List of dir's and files include long file names\n",
    "                The simple Reference List can create under MS-DOS 7.10,\n",
    "                if NTFSDOS is loaded on NTFS drives, with command:\n",
    "                \"DIR /A /S [drive:] > [target path]DIR_List.txt\"\n",
    "                This method will not work with too many subdirectories!\n\n",
    " /beside        Write original line and new line side by side \n",
    " /namebeside    Write original line and new filename side by side \n",
    " /pro           Pro mode (slow!) to work with unsorted DIR_Lists or NTFSDOS Pro\n",
    " /noANSItoASCII Disable ANSI to ASCII convertion, it's required for NTFSDOS Pro\n",
    " /V             Verbose mode, if you want create a logfile run:\n",
    "                \"MORIVAL Filelist DIR_LIST [options] /V >> morival.log\"\n",
};

inline Failure invalid_parameter(std::string_view arg)
{
    return {1, " ERROR: Invalid parameter - " + std::string(arg) + "\n"};
}

inline Failure beside_with_namebeside()
{
    return {1, " ERROR: You can not use /beside and /namebeside at the same time!\n"};
}

// The usage travels as a third member, apart from the error message.
inline Failure not_enough_parameters()
{
    std::string usage;
    for (std::string_view row : usage_text)
        usage += row;
    return {1, " ERROR: Not enough parameters! \n\n", usage};
}

inline Failure file_not_found(std::string_view path)
{
    return {3, " ERROR: File \"" + std::string(path) + "\" not found! \n"};
}

// Serves as the frame's read_failure, so its signature must fit that member. write_long_names also
// calls it before mapping the listing, so that the text exists before a signal handler needs it.
inline Failure cannot_read(std::string_view path)
{
    return {6, " ERROR: Cannot read file \"" + std::string(path) + "\"!\n"};
}

// A reference listing recognised as one without short names to look up; the run goes on.
inline std::string listing_without_x(std::string_view path)
{
    return " WARNING: Reference list \"" + std::string(path) +
           "\" is a Windows DIR list without short names: make it with \"dir /a /s /x\".\n";
}

inline std::string listing_without_short_names(std::string_view path)
{
    // Advising /x would not help here: the volume has no short names to list.
    return " WARNING: Reference list \"" + std::string(path) +
           "\" holds no short names: its volume kept none; make the list on the medium the names "
           "came from.\n";
}

inline std::string listing_of_bare_paths(std::string_view path)
{
    return " WARNING: Reference list \"" + std::string(path) +
           "\" is a bare list of paths: make it with \"DIR /A /S /X\".\n";
}

// The /V report of a name that is not in the reference listing, on standard output.
inline std::string not_found_report(std::string_view name, long line_number, long not_found_number,
                                    std::string_view list_line, std::string_view long_line)
{
    return "\n   Name not found: " + std::string(name) +
           "   Line Nr: " + std::to_string(line_number) +
           "   Not found Nr: " + std::to_string(not_found_number) +
           "\n   At line: " + std::string(list_line) + "   LongLine: " + std::string(long_line) +
           "\n";
}

// Both counts are long, so the compiler won't catch a swap: 3 and 40 must give "3 file/path names
// of 40 not found!".
inline std::string not_found_summary(long nofound, long ncount)
{
    return "\n\n " + std::to_string(nofound) + " file/path names of " + std::to_string(ncount) +
           " not found!\n";
}

// Ends without a line break because Progress takes it as its label.
inline std::string line_count_text(long lines)
{
    return " Lines of " + std::to_string(lines) + " lines complete: ";
}

inline Failure cannot_copy(std::string_view path)
{
    return {2, "\n ERROR: Cannot write temporary copy of file \"" + std::string(path) + "\"!\n"};
}

// Designated initializers must keep the member order of ToolFrame. Exit code 2 doesn't prove that
// the old list survived: not_on_disk uses it with the new list already in place.
inline const listtools::ToolFrame frame = {
    .stem = stem,
    .title = title,
    .credit = credit.table,
    .credit_check = credit.check,
    .damaged = {7, " ERROR: Program file damaged!\n"},
    .open_failure = {2, "\n ERROR: Cannot open output file.\n"},
    .write_failure = {2, "\n ERROR: Cannot write output file.\n"},
    .rename_failure = {5, " ERROR: Cannot rename temp file \"morival.tmp\"!\n"},
    .output_failure = {8, " ERROR: Cannot write standard output.\n"},
    .temporary_list_replaced = {5, " ERROR: Another program replaced temp file \"morival.tmp\"!\n"},
    .not_on_disk = {2,
                    "\n ERROR: New list morival.lst in place, but not known to be on the disk.\n"},
    .out_of_memory = {listtools::resources_exhausted, "\n ERROR: Not enough memory!\n"},
    .read_failure = cannot_read,
    .copy_failure = cannot_copy,
    .lock_wait_notice = " Waiting for another run that writes morival.lst in this directory ...\n",
    .no_lock_notice =
        " WARNING: No lock for morival.lst, another run may write it at the same time.\n",
};

} // namespace morival
