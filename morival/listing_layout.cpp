/*
 * Decides from the start of a listing which layout and encoding it has, and measures the columns
 * and words that later line readers need. classify_listing settles the encoding first, since that
 * picks the character reader with which start_lines turns the bytes into lines of char32_t.
 * classify_lines then tries the layouts in turn on those lines, and a listing that none of them
 * accepts stays DOS 7. Each character reader must move the position on by at least one byte;
 * decoded_line puts the rules for CR, line feed and Ctrl-Z on top, so they are the same in each
 * encoding.
 */
#include "morival/listing_layout.hpp"

#include "lib/byte_scan.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace morival {

namespace {

// How much of the listing's start the decision reads.
constexpr std::size_t examined_bytes = 64 * 1024;
// Doubles as the mark of bad input: add_utf8_evidence tells a malformed sequence by finding this
// character in the decoded line.
constexpr char32_t replacement = 0xFFFD;
constexpr char32_t ctrl_z = static_cast<unsigned char>(listtools::ctrl_z);

// The characters up to the next line feed, each taken by `next` from `pos` on, CRs dropped.
template <class Next>
std::size_t decoded_line(std::string_view bytes, std::size_t pos, std::u32string& line, bool& ended,
                         Next next)
{
    line.clear();
    while (pos < bytes.size()) {
        // `pos` is already past the character when it is tested, so after a line feed or a Ctrl-Z
        // the returned position is just behind it.
        char32_t c = next(bytes, pos);
        if (c == '\n')
            break;
        if (c == ctrl_z) {
            ended = true;
            break;
        }
        if (c != '\r')
            line.push_back(c);
    }
    return pos;
}

// One UTF-16LE character: a unit, or a pair of surrogates; an odd last byte is dropped.
char32_t utf16le_character(std::string_view bytes, std::size_t& pos)
{
    auto unit_at = [&](std::size_t at) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[at]) |
                                     static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    // A last byte without its partner: moving to the end stops the caller's loop, and decoded_line
    // throws the returned CR away.
    if (pos + 1 >= bytes.size()) {
        pos = bytes.size();
        return '\r';
    }
    char32_t c = unit_at(pos);
    pos += 2;
    // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. When the second unit is
    // no low surrogate it is not consumed, so it is read next as a character of its own.
    if (c >= 0xD800 && c < 0xDC00 && pos + 1 < bytes.size()) {
        char32_t low = unit_at(pos);
        if (low >= 0xDC00 && low < 0xE000) {
            pos += 2;
            return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return c >= 0xD800 && c < 0xE000 ? replacement : c;
}

char32_t utf8_character(std::string_view bytes, std::size_t& pos)
{
    unsigned char lead = static_cast<unsigned char>(bytes[pos++]);
    if (lead < 0x80)
        return lead;
    // -1 marks a byte that cannot lead: a continuation byte, C0 or C1, which could only start an
    // overlong form, or F5 and up, which would pass U+10FFFF.
    int follow = lead >= 0xF5 ? -1 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    char32_t c = follow == 3 ? lead & 0x07 : follow == 2 ? lead & 0x0F : lead & 0x1F;
    int taken = 0;
    // Stops at the first byte that is no continuation without consuming it, so a line feed after a
    // broken sequence still ends its line: E2 82 0A gives U+FFFD, then the line feed.
    while (follow > 0 && taken < follow && pos < bytes.size() &&
           (static_cast<unsigned char>(bytes[pos]) & 0xC0) == 0x80) {
        c = (c << 6) | (static_cast<unsigned char>(bytes[pos++]) & 0x3F);
        ++taken;
    }
    // E0 80 AF would decode to 0x2F, a slash in three bytes; such forms count as malformed.
    // Two-byte ones were already turned away by their lead.
    bool overlong = (follow == 2 && c < 0x800) || (follow == 3 && c < 0x10000);
    if (follow < 0 || taken < follow || overlong || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return replacement;
    return c;
}

// The first lines of a UTF-16LE text hold a NUL at every odd offset where a DOS text holds
// none at all: most of its characters are below U+0100.
bool looks_utf16le(std::string_view raw)
{
    if (raw.size() >= 2 && raw[0] == '\xFF' && raw[1] == '\xFE')
        return true;
    std::size_t units = std::min(raw.size(), std::size_t{4096}) / 2;
    if (units < 2)
        return false;
    std::size_t odd_nuls = 0;
    for (std::size_t k = 0; k < units; ++k) {
        // A unit of two NULs is no text, so data padded with zeros is not taken for UTF-16.
        if (raw[2 * k] == '\0' && raw[2 * k + 1] == '\0')
            return false;
        odd_nuls += raw[2 * k + 1] == '\0';
    }
    // At least half of the units examined must have a NUL high byte, 1024 of 2048 in a long
    // listing, which leaves room for names in other scripts.
    return raw[1] == '\0' && odd_nuls * 2 >= units;
}

bool starts_with_bom(std::string_view bytes)
{
    return bytes.substr(0, 3) == "\xEF\xBB\xBF";
}

using Lines = std::vector<std::u32string>;

// The whole lines of the start: a line cut by the end of what was read is left out, unless
// the data ended there.
template <class Next>
Lines start_lines(std::string_view bytes, bool whole, Next next)
{
    Lines lines;
    std::size_t pos = 0;
    bool ended = false;
    std::u32string line;
    while (pos < bytes.size() && !ended) {
        pos = next(bytes, pos, line, ended);
        // Half an entry line would fail nt_field_end, and nt_layout would then reject the whole
        // listing because of where the reading stopped.
        bool cut =
            pos >= bytes.size() && !whole && !ended && (bytes.empty() || bytes.back() != '\n');
        if (!cut)
            lines.push_back(line);
    }
    return lines;
}

// One character of code page 850: its byte.
char32_t byte_character(std::string_view bytes, std::size_t& pos)
{
    // The value stays the byte's own, not its Unicode code, so a header prefix or directory word
    // taken from these lines later matches the listing's bytes through code_of.
    return static_cast<unsigned char>(bytes[pos++]);
}

std::size_t byte_line(std::string_view bytes, std::size_t pos, std::u32string& line, bool& ended)
{
    return decoded_line(bytes, pos, line, ended, byte_character);
}

bool blank_led_or_empty(std::u32string_view line)
{
    return line.empty() || line[0] == ' ';
}

// dir /b /s: every line a full path under one drive, in plain characters, each ended by its
// line feed.
bool bare_paths(const Lines& lines, bool last_line_ended)
{
    std::size_t paths = 0;
    for (std::u32string_view line : lines) {
        if (line.empty())
            continue;
        // The first line sets the drive for the others, compared with its case; if that line is
        // empty, no path can match it and the answer is false.
        if (line.size() < 3 || !is_letter(line[0]) || line[1] != ':' || line[2] != '\\' ||
            line.substr(0, 3) != std::u32string_view(lines.front()).substr(0, 3) ||
            std::any_of(line.begin(), line.end(), [](char32_t c) { return c < 0x20; }))
            return false;
        ++paths;
    }
    return paths >= 2 && last_line_ended;
}

// mdir: the first line that is neither empty nor led by a blank is "Directory for X:/...".
std::optional<ListingLayout> mdir_layout(const Lines& lines)
{
    static constexpr std::u32string_view prefix = U"Directory for ";
    for (std::u32string_view line : lines) {
        if (blank_led_or_empty(line))
            continue;
        // The first line that counts decides: "Directory for A:/" has its colon at 15 and its
        // slash at 16, and anything else there means no mdir listing.
        if (!starts_with(line, prefix) || line.size() < prefix.size() + 3 ||
            line[prefix.size() + 1] != ':' || line[prefix.size() + 2] != '/')
            return std::nullopt;
        ListingLayout layout;
        layout.kind = ListingKind::mdir;
        layout.header_prefix = prefix;
        return layout;
    }
    return std::nullopt;
}

std::size_t skip_blanks(std::u32string_view line, std::size_t k)
{
    while (k < line.size() && line[k] == ' ')
        ++k;
    return k;
}

// The last column of the type/size field of an NT entry line: a date, blanks, the time (an
// AM/PM word before or after it), then the 18 columns of the field. npos for any other line.
std::size_t nt_field_end(std::u32string_view line)
{
    std::size_t k = 0;
    int separators = 0;
    while (k < line.size() &&
           (is_digit(line[k]) || line[k] == '.' || line[k] == '/' || line[k] == '-')) {
        separators += !is_digit(line[k]);
        ++k;
    }
    // The shortest date accepted is like "1/2/99": six characters, two separators, a digit first.
    if (k < 6 || separators < 2 || !is_digit(line[0]) || k >= line.size() || line[k] != ' ')
        return std::u32string_view::npos;
    k = skip_blanks(line, k);
    auto word_end = [&](std::size_t at) {
        while (at < line.size() && line[at] != ' ' && !is_digit(line[at]))
            ++at;
        return at;
    };
    if (k < line.size() && !is_digit(line[k])) {
        std::size_t end = word_end(k);
        if (end == k || end >= line.size() || line[end] != ' ')
            return std::u32string_view::npos;
        k = end + 1;
    }
    std::size_t hour = k;
    while (k < line.size() && is_digit(line[k]))
        ++k;
    if (k - hour < 1 || k - hour > 2 || k + 2 >= line.size() || line[k] != ':' ||
        !is_digit(line[k + 1]) || !is_digit(line[k + 2]))
        return std::u32string_view::npos;
    k += 3;
    if (k + 2 < line.size() && line[k] == ':' && is_digit(line[k + 1]) && is_digit(line[k + 2]))
        k += 3;
    // A word straight after the time is its AM/PM mark. A digit or "<" there belongs to the
    // type/size field instead, and a second blank means that no word follows.
    if (k + 1 < line.size() && line[k] == ' ' && line[k + 1] != ' ' && line[k + 1] != '<' &&
        !is_digit(line[k + 1]))
        k = word_end(k + 1);
    // In "01/02/2024  03:04 PM    <DIR>" the time and its mark end before column 20, so the field
    // ends at 37 and its "<" stands at 37 - 13 = 24, where fits_nt_columns looks for it.
    std::size_t field_end = k + 17;
    return fits_nt_columns(line, field_end) ? field_end : std::u32string_view::npos;
}

// A /X entry line: 1 blank, a short name of up to 12 characters or none, blanks to fill the
// 12 columns, 1 blank, a long name.
bool has_short_name_column(std::u32string_view line, std::size_t field_end)
{
    if (line.size() < field_end + 16 || line[field_end + 14] != ' ')
        return false;
    // Without /X the long name starts here. "Program data v2" has a blank at 7 with more text
    // behind it, which no padded short name has.
    std::u32string_view column = line.substr(field_end + 2, 12);
    std::size_t end = column.find(U' ');
    return end == std::u32string_view::npos ||
           column.find_first_not_of(U' ', end) == std::u32string_view::npos;
}

// NT: the volume lines, then the first header " <prefix>X:\"; every entry line read starts
// with a date and has its type/size field end in the same column.
std::optional<ListingLayout> nt_layout(const Lines& lines)
{
    std::size_t k = 0;
    std::size_t drive = std::u32string_view::npos;
    for (; k < lines.size(); ++k) {
        std::u32string_view line = lines[k];
        if (!blank_led_or_empty(line))
            return std::nullopt;
        // `at` >= 2 asks for something before the drive letter; a ":\" without a letter in front
        // is passed over and the search goes on in the same line.
        for (std::size_t at = line.find(U":\\"); at != std::u32string_view::npos;
             at = line.find(U":\\", at + 1))
            if (at >= 2 && is_letter(line[at - 1])) {
                drive = at - 1;
                break;
            }
        if (drive != std::u32string_view::npos)
            break;
    }
    if (drive == std::u32string_view::npos)
        return std::nullopt;
    ListingLayout layout;
    layout.kind = ListingKind::nt;
    std::u32string_view first_header = lines[k];
    layout.header_prefix = first_header.substr(0, drive);
    // " Directory of C:\Temp" leaves "Temp", the rest of a path and no suffix. Only text set off
    // by a blank, or nothing, follows a root.
    std::u32string_view rest = first_header.substr(drive + 3);
    if (rest.empty() || rest[0] == ' ')
        layout.header_suffix = rest;
    std::size_t field_end = std::u32string_view::npos;
    bool short_name_column = true;
    std::optional<std::u32string> dot_word;
    std::map<std::u32string, int> words;
    for (++k; k < lines.size(); ++k) {
        std::u32string_view line = lines[k];
        if (blank_led_or_empty(line))
            continue;
        // This is where a DOS 7 listing drops out: its header passes the search above, but its
        // entry lines start with a name, not a date.
        std::size_t end = nt_field_end(line);
        if (end == std::u32string_view::npos || (field_end != end && field_end != line.npos))
            return std::nullopt;
        field_end = end;
        short_name_column = short_name_column && has_short_name_column(line, end);
        std::u32string_view word = bracketed_word(line, end);
        if (!word.empty()) {
            ++words[std::u32string(word)];
            // The "." entry stands for the directory itself, so its word is the one for plain
            // directories. With a short-name column its long name starts at `end` + 15 and the
            // line is `end` + 16 long.
            if (!dot_word && line.substr(line.size() - 2) == U" .") {
                dot_word = word;
                short_name_column = short_name_column && line.size() == end + 16;
            }
        }
    }
    if (field_end == std::u32string_view::npos)
        return std::nullopt;
    layout.field_end = field_end;
    if (!short_name_column)
        layout.unusable = Unusable::nt_without_x;
    // A drive's root has no "." entry. The most frequent word is taken then: five "<DIR>" outweigh
    // one "<JUNCTION>", and of equal counts the first in the map's order wins.
    if (dot_word)
        layout.directory_word = *dot_word;
    else if (!words.empty())
        layout.directory_word =
            std::max_element(words.begin(), words.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
    return layout;
}

ListingLayout classify_lines(const Lines& lines, bool last_line_ended)
{
    if (bare_paths(lines, last_line_ended)) {
        ListingLayout layout;
        layout.unusable = Unusable::bare_paths;
        return layout;
    }
    if (std::optional<ListingLayout> layout = mdir_layout(lines))
        return *layout;
    if (std::optional<ListingLayout> layout = nt_layout(lines))
        return *layout;
    return {};
}

} // namespace

std::size_t utf16le_line(std::string_view bytes, std::size_t pos, std::u32string& line, bool& ended)
{
    return decoded_line(bytes, pos, line, ended, utf16le_character);
}

std::size_t utf8_line(std::string_view bytes, std::size_t pos, std::u32string& line, bool& ended)
{
    return decoded_line(bytes, pos, line, ended, utf8_character);
}

// Flags are set here and not cleared, so one Utf8Evidence can gather over many calls, as
// translate_part does line by line.
void add_utf8_evidence(std::string_view bytes, Utf8Evidence& evidence)
{
    std::u32string line;
    bool ended = false;
    for (std::size_t pos = 0; pos < bytes.size();) {
        std::size_t next = utf8_line(bytes, pos, line, ended);
        for (char32_t c : line) {
            evidence.multibyte = evidence.multibyte || c >= 0x80;
            evidence.invalid = evidence.invalid || c == replacement;
        }
        pos = next;
    }
}

ListingLayout classify_listing(std::string_view raw)
{
    if (looks_utf16le(raw)) {
        std::size_t start = raw[0] == '\xFF' ? 2 : 0;
        // Two bytes a unit, so as many characters are examined as in a listing of single bytes.
        std::string_view part = raw.substr(start, examined_bytes * 2);
        bool whole = part.size() == raw.size() - start;
        // When more data follows, start_lines has dropped the cut line, so the lines kept did end
        // in a line feed.
        bool ended = !whole || part.ends_with(std::string_view("\n\0", 2));
        ListingLayout layout = classify_lines(start_lines(part, whole, utf16le_line), ended);
        // A plain DOS 7 result goes back with default encoding and start, because that kind is
        // read byte for byte as it is.
        if (layout.kind == ListingKind::dos7 && layout.unusable == Unusable::none)
            return {};
        layout.encoding = ListingEncoding::utf16le;
        layout.text_start = start;
        return layout;
    }
    std::size_t start = starts_with_bom(raw) ? 3 : 0;
    std::string_view part = raw.substr(start, examined_bytes);
    bool whole = part.size() == raw.size() - start;
    Utf8Evidence evidence;
    // Cut after the last line feed, so that a character split by the end of the part does not
    // count as invalid. Without a line feed, npos + 1 is 0 and nothing is examined.
    add_utf8_evidence(part.substr(0, part.rfind('\n') + 1), evidence);
    // Plain ASCII gives no evidence and stays code page 850 here; readable_listing switches to
    // UTF-8 if the rest of the listing shows it.
    bool utf8 = start == 3 || (evidence.multibyte && !evidence.invalid);
    bool ended = !whole || part.ends_with('\n');
    ListingLayout layout = classify_lines(
        utf8 ? start_lines(part, whole, utf8_line) : start_lines(part, whole, byte_line), ended);
    if (layout.kind == ListingKind::dos7)
        return layout;
    layout.text_start = start;
    if (utf8)
        layout.encoding = ListingEncoding::utf8;
    return layout;
}

} // namespace morival
