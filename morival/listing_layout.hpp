// Which kind of directory listing the reference listing is, decided once from its start: the
// DOS 7 layout unless the start shows what no DOS 7 DIR writes. And the line rules the other
// kinds share: their characters decoded a line at a time, their entry and header lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morival {

enum class ListingKind {
    dos7, // DIR /A /S of MS-DOS 7, read as it is
    nt,   // dir /a /s /x of Windows NT and later
    mdir, // mdir -/ -a of mtools
};

enum class ListingEncoding { code_page_850, utf8, utf16le };

// A listing recognised as one that holds no short names to look up; it is still read as DOS 7.
enum class Unusable {
    none,
    nt_without_x,   // made without /X: no short-name column
    no_short_names, // a /X listing whose short-name column is blank everywhere
    bare_paths,     // dir /b /s: a full path on every line
};

struct ListingLayout {
    ListingKind kind = ListingKind::dos7;
    ListingEncoding encoding = ListingEncoding::code_page_850;
    Unusable unusable = Unusable::none;
    // Bytes of a byte order mark before the text.
    std::size_t text_start = 0;
    // NT: the last column of the type/size field; the short name starts 2 after it, the long
    // name 15 after it.
    std::size_t field_end = 0;
    // What the first header holds before its drive letter, and (NT) after the root's ":\".
    std::u32string header_prefix;
    std::u32string header_suffix;
    // NT: the bracketed word of a directory; any other bracketed word marks a reparse point.
    std::u32string directory_word = U"<DIR>";
};

// `raw` is the whole listing, not yet cut at its first Ctrl-Z (a UTF-16 character may hold the
// byte). Only its start is read.
ListingLayout classify_listing(std::string_view raw);

// A line of a listing whose characters are decoded: from `pos`, the characters up to the next
// line feed, CRs dropped, what cannot be decoded as U+FFFD. Returns where the next line starts.
// A Ctrl-Z ends the data: `ended` is set and the line holds what came before it.
std::size_t utf16le_line(std::string_view bytes, std::size_t pos, std::u32string& line,
                         bool& ended);
std::size_t utf8_line(std::string_view bytes, std::size_t pos, std::u32string& line, bool& ended);

// Whether the bytes are valid UTF-8 holding at least one character of more than one byte.
struct Utf8Evidence {
    bool multibyte = false;
    bool invalid = false;
};
void add_utf8_evidence(std::string_view bytes, Utf8Evidence& evidence);

template <class Char>
bool is_digit(Char c)
{
    return c >= '0' && c <= '9';
}

template <class Char>
bool is_letter(Char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A character as its code: a byte of code page 850 as the byte's value.
template <class Char>
char32_t code_of(Char c)
{
    if constexpr (sizeof(Char) == 1)
        return static_cast<unsigned char>(c);
    else
        return c;
}

// Whether `line` starts with `prefix`, character by character.
template <class Char>
bool starts_with(std::basic_string_view<Char> line, std::u32string_view prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (code_of(line[k]) != prefix[k])
            return false;
    return true;
}

template <class Char>
bool ends_with(std::basic_string_view<Char> line, std::u32string_view suffix)
{
    return line.size() >= suffix.size() &&
           starts_with(line.substr(line.size() - suffix.size()), suffix);
}

// An NT entry line where the layout has its columns: a date first, the type/size field ending
// at `field_end` in the last digit of a size or in a bracketed word, a blank after it.
template <class Char>
bool fits_nt_columns(std::basic_string_view<Char> line, std::size_t field_end)
{
    if (line.size() < field_end + 2 || !is_digit(line[0]) || line[field_end + 1] != ' ')
        return false;
    return is_digit(line[field_end]) || (field_end >= 13 && line[field_end - 13] == '<');
}

// The bracketed word of an NT entry line that fits the columns, or nothing for a size.
template <class Char>
std::basic_string_view<Char> bracketed_word(std::basic_string_view<Char> line,
                                            std::size_t field_end)
{
    if (field_end < 13 || line[field_end - 13] != '<')
        return {};
    std::size_t close = line.find(Char('>'), field_end - 13);
    if (close == std::basic_string_view<Char>::npos || close > field_end)
        return {};
    return line.substr(field_end - 13, close - (field_end - 13) + 1);
}

// Where the path of a header line starts, just past the drive's ":\" (NT) or ":/" (mdir), when
// the line is a header: the prefix, a drive letter, the colon and the separator, and (NT) the
// suffix at its end. npos otherwise.
template <class Char>
std::size_t header_path(std::basic_string_view<Char> line, const ListingLayout& layout)
{
    std::size_t drive = layout.header_prefix.size();
    Char separator = layout.kind == ListingKind::mdir ? Char('/') : Char('\\');
    if (!starts_with(line, layout.header_prefix) ||
        line.size() < drive + 3 + layout.header_suffix.size() || line[drive + 1] != ':' ||
        line[drive + 2] != separator || !ends_with(line, layout.header_suffix))
        return std::basic_string_view<Char>::npos;
    return drive + 3;
}

} // namespace morival
