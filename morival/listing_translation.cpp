#include "morival/listing_translation.hpp"

#include "lib/asc_ansi.hpp"
#include "lib/byte_scan.hpp"
#include "lib/platform.hpp"
#include "morival/ctrl_z_search.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace morival {

namespace {

constexpr std::string_view dos7_header = " Directory of ";
constexpr std::size_t long_name_column = 44;
constexpr unsigned char not_in_page = '?';
constexpr std::size_t part_bytes = std::size_t{1} << 20;

struct Mapped {
    char32_t c;
    unsigned char byte;
};

// The characters above U+00FF that each code page holds, in the order of their code.
constexpr Mapped beyond_latin1_850[] = {
    {0x0131, 0xD5}, {0x0192, 0x9F}, {0x2017, 0xF2}, {0x2500, 0xC4}, {0x2502, 0xB3}, {0x250C, 0xDA},
    {0x2510, 0xBF}, {0x2514, 0xC0}, {0x2518, 0xD9}, {0x251C, 0xC3}, {0x2524, 0xB4}, {0x252C, 0xC2},
    {0x2534, 0xC1}, {0x253C, 0xC5}, {0x2550, 0xCD}, {0x2551, 0xBA}, {0x2554, 0xC9}, {0x2557, 0xBB},
    {0x255A, 0xC8}, {0x255D, 0xBC}, {0x2560, 0xCC}, {0x2563, 0xB9}, {0x2566, 0xCB}, {0x2569, 0xCA},
    {0x256C, 0xCE}, {0x2580, 0xDF}, {0x2584, 0xDC}, {0x2588, 0xDB}, {0x2591, 0xB0}, {0x2592, 0xB1},
    {0x2593, 0xB2}, {0x25A0, 0xFE}};
constexpr Mapped beyond_latin1_1252[] = {
    {0x0152, 0x8C}, {0x0153, 0x9C}, {0x0160, 0x8A}, {0x0161, 0x9A}, {0x0178, 0x9F}, {0x017D, 0x8E},
    {0x017E, 0x9E}, {0x0192, 0x83}, {0x02C6, 0x88}, {0x02DC, 0x98}, {0x2013, 0x96}, {0x2014, 0x97},
    {0x2018, 0x91}, {0x2019, 0x92}, {0x201A, 0x82}, {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84},
    {0x2020, 0x86}, {0x2021, 0x87}, {0x2022, 0x95}, {0x2026, 0x85}, {0x2030, 0x89}, {0x2039, 0x8B},
    {0x203A, 0x9B}, {0x20AC, 0x80}, {0x2122, 0x99}};

unsigned char byte_in(std::span<const Mapped> table, char32_t c)
{
    auto at = std::lower_bound(table.begin(), table.end(), c,
                               [](const Mapped& m, char32_t wanted) { return m.c < wanted; });
    return at != table.end() && at->c == c ? at->byte : not_in_page;
}

unsigned char code_page_850_byte(char32_t c)
{
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    if (c >= 0xA0 && c <= 0xFF)
        return listtools::ANSI_table[c];
    return byte_in(beyond_latin1_850, c);
}

unsigned char windows_1252_byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    return byte_in(beyond_latin1_1252, c);
}

// Memory for translated lines, on large pages: most of it is written once and read once
// more, a page fault and a page cleared for every 4 KiB would cost more than the lines.
std::unique_ptr<char[]> line_memory(std::size_t size)
{
    std::unique_ptr<char[]> memory = std::make_unique_for_overwrite<char[]>(size + 1);
    listtools::platform::prefer_large_pages(memory.get(), size + 1);
    return memory;
}

// The DOS 7 lines of one part, written into its share of the memory of all parts; a part whose
// lines outgrow the share moves them into memory of its own.
class Translated {
public:
    Translated() = default;
    Translated(char* share, std::size_t capacity) : data_(share), capacity_(capacity) {}

    std::size_t size() const { return size_; }
    const char* data() const { return data_; }
    bool outgrew_share() const { return own_ != nullptr; }

    // Room for `n` more bytes, which count as written.
    char* extend(std::size_t n)
    {
        if (size_ + n > capacity_)
            grow(std::max(size_ + n, capacity_ + capacity_ / 2));
        char* at = data_ + size_;
        size_ += n;
        return at;
    }
    void append(std::string_view text)
    {
        if (!text.empty())
            std::memcpy(extend(text.size()), text.data(), text.size());
    }
    void push_back(char c) { *extend(1) = c; }

private:
    void grow(std::size_t capacity)
    {
        std::unique_ptr<char[]> bigger = line_memory(capacity);
        if (size_ > 0)
            std::memcpy(bigger.get(), data_, size_);
        own_ = std::move(bigger);
        data_ = own_.get();
        capacity_ = capacity;
    }

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::unique_ptr<char[]> own_;
};

// What the translation of one part of the listing met.
struct PartReport {
    bool short_name = false; // an NT entry with a short name
    bool not_8_3 = false;    // an NT entry without one whose long name is no 8.3 name
    Utf8Evidence utf8;       // in a listing taken for code page 850
    bool ended = false;      // a Ctrl-Z ended the data in this part
};

template <class Char>
using View = std::basic_string_view<Char>;

template <class Char>
bool equals(View<Char> text, std::u32string_view word)
{
    return text.size() == word.size() && starts_with(text, word);
}

// A name that needs no separate short name: up to 8 characters, a dot and up to 3, none of
// them a blank or a character no short name holds. "." and ".." name themselves.
template <class Char>
bool is_8_3_name(View<Char> name)
{
    if (equals(name, U".") || equals(name, U".."))
        return true;
    std::size_t dot = name.find(Char('.'));
    std::size_t base = std::min(dot, name.size());
    if (base == 0 || base > 8)
        return false;
    if (dot != View<Char>::npos && (name.size() - dot - 1 == 0 || name.size() - dot - 1 > 3))
        return false;
    static constexpr std::u32string_view barred = U" \"*+,/:;<=>?[\\]|";
    for (std::size_t k = 0; k < name.size(); ++k)
        if ((k != dot && name[k] == '.') ||
            barred.find(code_of(name[k])) != std::u32string_view::npos)
            return false;
    return true;
}

// A reparse point's line ends in " [target]"; the target may itself hold brackets, so the
// opening one is found by counting them back from the end.
template <class Char>
View<Char> without_target(View<Char> name)
{
    if (name.empty() || name.back() != ']')
        return name;
    int depth = 0;
    for (std::size_t k = name.size(); k-- > 0;) {
        if (name[k] == ']')
            ++depth;
        else if (name[k] == '[' && --depth == 0)
            return k > 0 && name[k - 1] == ' ' ? name.substr(0, k - 1) : name;
    }
    return name;
}

template <class Char>
View<Char> up_to_blank(View<Char> text)
{
    return text.substr(0, std::min(text.find(Char(' ')), text.size()));
}

template <class Char>
View<Char> trailing_blanks_cut(View<Char> text)
{
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ')
        --end;
    return text.substr(0, end);
}

// Writes the DOS 7 lines of the listing's lines of characters (bytes of code page 850, or
// decoded characters) into `out`.
template <class Char>
class LineWriter {
public:
    LineWriter(const ListingLayout& layout, bool windows_names, Translated& out, PartReport& report)
        : layout_(layout), windows_names_(windows_names), out_(out), report_(report)
    {
    }

    void line(View<Char> line)
    {
        if (line.empty())
            return;
        std::size_t path = header_path(line, layout_);
        if (path != View<Char>::npos)
            header(line, path);
        else if (layout_.kind == ListingKind::nt)
            nt_entry(line);
        else if (line[0] != ' ')
            mdir_entry(line);
    }

private:
    static unsigned char short_byte(Char c)
    {
        if constexpr (sizeof(Char) == 1)
            return static_cast<unsigned char>(c);
        else
            return code_page_850_byte(c);
    }

    unsigned char long_byte(Char c) const
    {
        if constexpr (sizeof(Char) == 1)
            return static_cast<unsigned char>(c);
        else
            return windows_names_ ? windows_1252_byte(c) : code_page_850_byte(c);
    }

    void put_long(View<Char> text, bool slashes = false)
    {
        char* at = out_.extend(text.size());
        if constexpr (sizeof(Char) == 1) {
            std::memcpy(at, text.data(), text.size());
            if (slashes)
                std::replace(at, at + text.size(), '/', '\\');
        } else {
            for (Char c : text)
                *at++ = static_cast<char>(slashes && c == '/' ? '\\' : long_byte(c));
        }
    }

    static void put_short(char* at, View<Char> text)
    {
        for (Char c : text)
            *at++ = static_cast<char>(short_byte(c));
    }

    void header(View<Char> line, std::size_t path)
    {
        out_.append(dos7_header);
        out_.push_back(static_cast<char>(long_byte(line[path - 3])));
        out_.append(":\\");
        put_long(line.substr(path, line.size() - path - layout_.header_suffix.size()),
                 layout_.kind == ListingKind::mdir);
        out_.push_back('\n');
    }

    // NAME in columns 0 to 7, EXT in 9 to 11, blanks up to the long name. A name that does not
    // fit leaves the columns blank, so that it never matches.
    void entry(View<Char> base, View<Char> ext)
    {
        if (base.empty() || base.size() > 8 || ext.size() > 3)
            base = ext = {};
        char* at = out_.extend(long_name_column);
        std::memset(at, ' ', long_name_column);
        put_short(at, base);
        put_short(at + 9, ext);
    }

    void entry_of_8_3(View<Char> name)
    {
        if (equals(name, U".") || equals(name, U"..")) {
            entry(name, {});
            return;
        }
        std::size_t dot = std::min(name.find(Char('.')), name.size());
        entry(name.substr(0, dot), dot < name.size() ? name.substr(dot + 1) : View<Char>{});
    }

    void nt_entry(View<Char> line)
    {
        std::size_t field_end = layout_.field_end;
        if (!fits_nt_columns(line, field_end))
            return;
        View<Char> short_name =
            up_to_blank(line.substr(std::min(line.size(), field_end + 2)).substr(0, 12));
        View<Char> long_name = line.substr(std::min(line.size(), field_end + 15));
        View<Char> word = bracketed_word(line, field_end);
        if (!word.empty() && !equals(word, layout_.directory_word) && !equals(word, U"<DIR>"))
            long_name = without_target(long_name);
        if (!short_name.empty()) {
            report_.short_name = true;
            entry_of_8_3(short_name);
        } else if (is_8_3_name(long_name)) {
            entry_of_8_3(long_name);
        } else {
            report_.not_8_3 = true;
            entry({}, {});
        }
        put_long(long_name);
        out_.push_back('\n');
    }

    // mdir: the short name where DOS 7 has it; the long name from column 42, or none for a
    // plain 8.3 name, which is then its own long name.
    void mdir_entry(View<Char> line)
    {
        View<Char> base = trailing_blanks_cut(line.substr(0, 8));
        View<Char> ext = trailing_blanks_cut(line.substr(std::min(line.size(), std::size_t{9}), 3));
        entry(base, ext);
        if (line.size() > 42) {
            put_long(line.substr(42));
        } else {
            put_long(base);
            if (!ext.empty()) {
                out_.push_back('.');
                put_long(ext);
            }
        }
        out_.push_back('\n');
    }

    const ListingLayout& layout_;
    bool windows_names_;
    Translated& out_;
    PartReport& report_;
};

bool is_utf16(const ListingLayout& layout)
{
    return layout.encoding == ListingEncoding::utf16le;
}

// Where each part starts: at a line's start, about `part_bytes` apart.
std::vector<std::size_t> part_starts(std::string_view text, bool utf16, std::size_t parts)
{
    std::vector<std::size_t> starts = {0};
    for (std::size_t k = 1; k < parts; ++k) {
        std::size_t at = std::max(starts.back(), text.size() / parts * k);
        if (utf16) {
            at &= ~std::size_t{1};
            while (at + 1 < text.size() && !(text[at] == '\n' && text[at + 1] == '\0'))
                at += 2;
            at = std::min(at + 2, text.size());
        } else {
            const void* end = std::memchr(text.data() + at, '\n', text.size() - at);
            at = end ? static_cast<std::size_t>(static_cast<const char*>(end) - text.data()) + 1
                     : text.size();
        }
        starts.push_back(at);
    }
    starts.push_back(text.size());
    return starts;
}

// What a line of bytes holds that its reading must know: a byte above 0x7F, a CR. Eight bytes
// at a time.
struct LineBytes {
    bool high = false;
    bool cr = false;
};

LineBytes scan_line(std::string_view text)
{
    std::uint64_t seen = 0;
    std::uint64_t crs = 0;
    std::size_t k = 0;
    for (; k + 8 <= text.size(); k += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + k, 8);
        seen |= word;
        crs |= listtools::flag_bytes_first(word, '\r');
    }
    for (; k < text.size(); ++k) {
        seen |= static_cast<unsigned char>(text[k]);
        crs |= text[k] == '\r';
    }
    return {(seen & listtools::byte_highs) != 0, crs != 0};
}

// Where the UTF-16LE line that starts at `pos` ends: at its line feed unit, or the end.
std::size_t utf16le_line_end(std::string_view part, std::size_t pos)
{
    while (pos < part.size()) {
        const void* found = std::memchr(part.data() + pos, '\n', part.size() - pos);
        if (!found)
            return part.size() & ~std::size_t{1};
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - part.data());
        if ((at - pos) % 2 == 1) {
            pos = at + 1; // the high byte of a unit
            continue;
        }
        if (at + 1 < part.size() && part[at + 1] == '\0')
            return at;
        pos = at + 2;
    }
    return part.size() & ~std::size_t{1};
}

// The UTF-16LE line [pos, end) as bytes when it holds only characters below U+0080, which
// every code page writes alike, so that the byte writer reads it; false when it holds others
// and must be decoded.
bool narrow_utf16le_line(std::string_view part, std::size_t pos, std::size_t end, std::string& line)
{
    std::size_t units = (end - pos) / 2;
    line.resize(units);
    const char* from = part.data() + pos;
    char* to = line.data();
    // Four units at a time: their high bytes and the top bit of their low bytes must be clear.
    std::uint64_t seen = 0;
    std::size_t k = 0;
    for (; k + 4 <= units; k += 4) {
        std::uint64_t word;
        std::memcpy(&word, from + 2 * k, 8);
        seen |= word;
        std::uint32_t low =
            static_cast<std::uint32_t>((word & 0xFF) | ((word >> 8) & 0xFF00) |
                                       ((word >> 16) & 0xFF0000) | ((word >> 24) & 0xFF000000));
        std::memcpy(to + k, &low, 4);
    }
    for (; k < units; ++k) {
        std::uint16_t unit;
        std::memcpy(&unit, from + 2 * k, 2);
        seen |= unit;
        to[k] = static_cast<char>(unit & 0xFF);
    }
    return (seen & 0xFF80FF80FF80FF80u) == 0;
}

void translate_part(std::string_view part, const ListingLayout& layout, bool windows_names,
                    Translated& out, PartReport& report)
{
    LineWriter<char> bytes(layout, windows_names, out, report);
    LineWriter<char32_t> characters(layout, windows_names, out, report);
    std::string narrow;
    std::u32string wide;
    bool ended = false;
    if (is_utf16(layout)) {
        for (std::size_t pos = 0; pos < part.size() && !ended;) {
            std::size_t end = utf16le_line_end(part, pos);
            std::size_t next = std::min(end + 2, part.size());
            std::size_t text_end = end;
            if (text_end >= pos + 2 && part[text_end - 2] == '\r' && part[text_end - 1] == '\0')
                text_end -= 2;
            if (narrow_utf16le_line(part, pos, text_end, narrow)) {
                if (std::size_t z = listtools::find_ctrl_z(narrow); z != std::string::npos) {
                    narrow.resize(z);
                    ended = true;
                }
                if (std::memchr(narrow.data(), '\r', narrow.size()))
                    std::erase(narrow, '\r');
                bytes.line(narrow);
            } else {
                next = utf16le_line(part, pos, wide, ended);
                characters.line(wide);
            }
            pos = next;
        }
        report.ended = ended;
        return;
    }
    bool check_utf8 = layout.encoding == ListingEncoding::code_page_850;
    for (std::size_t pos = 0; pos < part.size();) {
        const void* found = std::memchr(part.data() + pos, '\n', part.size() - pos);
        std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - part.data())
                  : part.size();
        std::string_view line = part.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        LineBytes held = scan_line(line);
        if (held.cr) {
            narrow.assign(line);
            std::erase(narrow, '\r');
            line = narrow;
        }
        if (!held.high) {
            bytes.line(line);
        } else if (check_utf8) {
            add_utf8_evidence(line, report.utf8);
            bytes.line(line);
        } else {
            utf8_line(line, 0, wide, ended);
            characters.line(wide);
        }
    }
}

struct Translation {
    std::unique_ptr<char[]> memory; // every part's share, one after the other
    std::vector<Translated> parts;
    std::vector<PartReport> reports;
};

// Translates `text`, which lies in `raw`; the bytes of each part are let go once it is done,
// so that the listing and its translation are not held in memory whole at the same time.
Translation translate(std::string_view text, listtools::RawText& raw, const ListingLayout& layout,
                      Workers& workers, bool windows_names)
{
    constexpr std::size_t release_unit = 64 * 1024;
    std::size_t text_offset = static_cast<std::size_t>(text.data() - raw.bytes().data());
    std::size_t count =
        std::clamp<std::size_t>(text.size() / part_bytes, 1, std::size_t{workers.most()} * 4);
    std::vector<std::size_t> starts = part_starts(text, is_utf16(layout), count);
    // An NT entry line never grows; an mdir line without a long name does, by half at most.
    std::vector<std::size_t> shares(count + 1, 0);
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t characters = (starts[k + 1] - starts[k]) / (is_utf16(layout) ? 2 : 1);
        shares[k + 1] = shares[k] + characters + characters / 2 + 4096;
    }
    Translation t{line_memory(shares[count]), std::vector<Translated>(count),
                  std::vector<PartReport>(count)};
    workers.run(count, [&](std::size_t k, unsigned) {
        std::string_view part = text.substr(starts[k], starts[k + 1] - starts[k]);
        t.parts[k] = Translated(t.memory.get() + shares[k], shares[k + 1] - shares[k]);
        translate_part(part, layout, windows_names, t.parts[k], t.reports[k]);
        std::size_t from =
            (text_offset + starts[k] + release_unit - 1) / release_unit * release_unit;
        std::size_t to = (text_offset + starts[k + 1]) / release_unit * release_unit;
        if (from < to)
            raw.release(from, to);
    });
    return t;
}

// The parts' lines one after the other: moved down within the memory they share, in order, so
// that no part is overwritten before it moves; copied into fresh memory if a part outgrew its
// share.
std::unique_ptr<char[]> joined(Translation& t, std::size_t used, std::size_t& size)
{
    size = 0;
    bool shared = std::none_of(t.parts.begin(), t.parts.begin() + static_cast<std::ptrdiff_t>(used),
                               [](const Translated& p) { return p.outgrew_share(); });
    std::unique_ptr<char[]> memory;
    for (std::size_t k = 0; k < used; ++k)
        size += t.parts[k].size();
    if (!shared)
        memory = line_memory(size);
    char* to = shared ? t.memory.get() : memory.get();
    for (std::size_t k = 0; k < used; ++k) {
        if (t.parts[k].size() > 0)
            std::memmove(to, t.parts[k].data(), t.parts[k].size());
        to += t.parts[k].size();
    }
    return shared ? std::move(t.memory) : std::move(memory);
}

} // namespace

ReadableListing readable_listing(listtools::RawText& raw, Workers& workers, bool noANSItoASCII)
{
    std::string_view bytes = raw.bytes();
    ListingLayout layout = classify_listing(bytes);
    ReadableListing readable;
    readable.unusable = layout.unusable;
    if (layout.kind == ListingKind::dos7 || layout.unusable != Unusable::none) {
        readable.bytes = up_to_ctrl_z(bytes, workers);
        return readable;
    }
    // A Ctrl-Z in UTF-16 is a character of two bytes, found as the text is decoded.
    std::string_view text = is_utf16(layout) ? bytes : up_to_ctrl_z(bytes, workers);
    text.remove_prefix(std::min(text.size(), layout.text_start));
    Translation t = translate(text, raw, layout, workers, noANSItoASCII);
    auto any = [&](auto met) { return std::any_of(t.reports.begin(), t.reports.end(), met); };
    if (layout.encoding == ListingEncoding::code_page_850 &&
        any([](const PartReport& r) { return r.utf8.multibyte; }) &&
        !any([](const PartReport& r) { return r.utf8.invalid; })) {
        layout.encoding = ListingEncoding::utf8;
        t = translate(text, raw, layout, workers, noANSItoASCII);
    }
    if (layout.kind == ListingKind::nt && !any([](const PartReport& r) { return r.short_name; }) &&
        any([](const PartReport& r) { return r.not_8_3; })) {
        readable.unusable = Unusable::no_short_names;
        readable.bytes = up_to_ctrl_z(bytes, workers);
        return readable;
    }
    std::size_t used = 0;
    while (used < t.parts.size() && !t.reports[used].ended)
        ++used;
    used = std::min(used + 1, t.parts.size());
    raw.release(0, bytes.size());
    std::size_t size = 0;
    readable.owned = joined(t, used, size);
    readable.bytes = {readable.owned.get(), size};
    readable.translated = true;
    readable.long_names = layout.encoding == ListingEncoding::code_page_850
                              ? LongNamePage::code_page_850
                              : LongNamePage::as_wanted;
    return readable;
}

} // namespace morival
