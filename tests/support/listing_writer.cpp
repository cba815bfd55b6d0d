/*
 * Writes a given directory tree as two kinds of listing text: the NT form, built in char32_t and
 * worded by a locale, and the DOS 7 form, built directly as bytes. Both print a directory's whole
 * block before the blocks of its subdirectories, and both carry the path down as long names joined
 * without the drive. nt_listing leaves the choice of bytes to a later call of encoded(), whereas
 * dos7_listing encodes while writing, because its entry lines mix two code pages.
 */
#include "support/listing_writer.hpp"

#include <map>

namespace testing_support {

namespace {

// Text wider than the column is kept whole and pushes what follows to the right. With right set
// the blanks go in front: 42 in width 5 becomes three blanks and 42.
std::u32string padded(std::u32string text, std::size_t width, bool right = false)
{
    std::u32string fill(width > text.size() ? width - text.size() : 0, U' ');
    return right ? fill + text : text + fill;
}

std::u32string number(long long n, char32_t thousands = 0)
{
    std::string digits = std::to_string(n);
    std::u32string out;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        // A separator goes in where a multiple of three digits is left: 1234567 gets one at k = 1
        // (6 left) and k = 4 (3 left), giving 1,234,567. A separator of 0 means none.
        if (thousands && k > 0 && (digits.size() - k) % 3 == 0)
            out += thousands;
        out += static_cast<char32_t>(digits[k]);
    }
    return out;
}

std::u32string path_below(const std::u32string& path, const std::u32string& name)
{
    return path.empty() ? name : path + U"\\" + name;
}

class NtWriter {
public:
    NtWriter(const NtLocale& locale, bool with_x) : locale_(locale), with_x_(with_x) {}

    // Call it once per object, as files_ is not reset. The total can be written only after block()
    // has been through the tree and summed the files.
    std::u32string write(const std::vector<ListedEntry>& root)
    {
        out_ = U" Volume in drive C is SYSTEM\r\n Volume Serial Number is 1A2B-3C4D\r\n";
        block(root, U"");
        out_ += U"\r\n     " + locale_.total_words + U"\r\n" + padded(number(files_), 16, true) +
                U" " + locale_.files_word + U"\r\n";
        return out_;
    }

private:
    std::u32string entry(const std::u32string& short_name, const std::u32string& long_name,
                         const std::u32string& type, long long size)
    {
        // Both forms are 18 wide, the size right-aligned, the type after 4 blanks in 14, so the
        // names start in one column. Only the directory type is translated; another type appears
        // as given.
        std::u32string field =
            type.empty() ? padded(number(size, locale_.thousands), 18, true)
                         : U"    " + padded(type == U"<DIR>" ? locale_.directory_word : type, 14);
        std::u32string line = locale_.date + U"  " + locale_.time + field + U" ";
        if (with_x_)
            line += padded(short_name, 12) + U" ";
        return line + long_name + U"\r\n";
    }

    void block(const std::vector<ListedEntry>& entries, const std::u32string& path)
    {
        out_ +=
            U"\r\n" + locale_.header_before + U"C:\\" + path + locale_.header_after + U"\r\n\r\n";
        if (!path.empty()) {
            out_ += entry(U"", U".", U"<DIR>", 0);
            out_ += entry(U"", U"..", U"<DIR>", 0);
        }
        long long files = 0;
        for (const ListedEntry& e : entries) {
            std::u32string name = e.long_name;
            if (!e.target.empty())
                name += U" [" + e.target + U"]";
            out_ += entry(e.short_name, name, e.type, e.size);
            // Adds 1 for an entry without a type, so directories and other typed entries stay out
            // of the count.
            files += e.type.empty();
        }
        files_ += files;
        out_ += padded(number(files), 16, true) + U" " + locale_.files_word + U"\r\n";
        // Entries of another type are listed above but not entered, and a target shown in the line
        // is no part of the path.
        for (const ListedEntry& e : entries)
            if (e.type == U"<DIR>")
                block(e.children, path_below(path, e.long_name));
    }

    const NtLocale& locale_;
    bool with_x_;
    std::u32string out_;
    long long files_ = 0;
};

// Accented letters keep their case: été.txt becomes éTé.TXT.
std::u32string upper_a_to_z(std::u32string text)
{
    for (char32_t& c : text)
        if (c >= U'a' && c <= U'z')
            c -= U'a' - U'A';
    return text;
}

void dos7_block(const std::vector<ListedEntry>& entries, const std::u32string& path,
                std::string& out)
{
    auto entry = [&](const std::u32string& short_name, const std::u32string& size,
                     const std::u32string& long_name) {
        // In the two dot entries the dot is the name itself; split there, a single dot would leave
        // both columns blank.
        std::size_t dot = short_name.find(U'.');
        if (short_name == U"." || short_name == U"..")
            dot = std::u32string::npos;
        std::u32string name = short_name.substr(0, dot);
        std::u32string ext = dot == std::u32string::npos ? U"" : short_name.substr(dot + 1);
        // The short-name columns are in code page 850 and the rest of the line in Windows-1252, so
        // É is byte 0x90 in the short name and 0xC9 in the long one.
        out += encoded(padded(name, 8) + U" " + padded(ext, 3), TextEncoding::code_page_850) +
               encoded(padded(size, 14, true) + U"  25.12.26  21:14 " + long_name + U"\r\n",
                       TextEncoding::windows_1252);
    };
    out += encoded(U"\r\n Directory of C:\\" + path + U"\r\n\r\n", TextEncoding::windows_1252);
    if (!path.empty()) {
        entry(U".", U"<DIR>", U".");
        entry(U"..", U"<DIR>", U"..");
    }
    // Without a short name the long one stands in, in capitals: boot.ini fills the columns with
    // BOOT and INI.
    for (const ListedEntry& e : entries)
        entry(e.short_name.empty() ? upper_a_to_z(e.long_name) : e.short_name,
              e.type.empty() ? number(e.size) : U"<DIR>", e.long_name);
    out += "         " + std::to_string(entries.size()) + " file(s)          0 bytes\r\n";
    for (const ListedEntry& e : entries)
        if (e.type == U"<DIR>")
            dos7_block(e.children, path_below(path, e.long_name), out);
}

// é, U+00E9, takes the second branch: 0xC0 | 3 is 0xC3 and 0x80 | 0x29 is 0xA9.
void utf8_of(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void utf16le_of(char32_t c, std::string& out)
{
    auto unit = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    if (c < 0x10000) {
        unit(c);
    } else {
        // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
        // 0x200, give 0xDE00.
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

// The characters of the tests' names in code page 850.
char code_page_850_of(char32_t c)
{
    static const std::map<char32_t, unsigned char> bytes = {
        {U'é', 0x82}, {U'É', 0x90}, {U'ü', 0x81}, {U'Ü', 0x9A},     {U'ä', 0x84},
        {U'è', 0x8A}, {U'à', 0x85}, {U'ß', 0xE1}, {U'\u00A0', 0xFF}};
    if (c < 0x80)
        return static_cast<char>(c);
    // A character above 0x7F that is not in the table comes out as a question mark, so a new test
    // name may need an entry there.
    auto at = bytes.find(c);
    return at != bytes.end() ? static_cast<char>(at->second) : '?';
}

} // namespace

const NtLocale& en_us()
{
    static const NtLocale locale = {U"12/25/2026", U"09:14 PM",           U"<DIR>",
                                    U',',          U" Directory of ",     U"",
                                    U"File(s)",    U"Total Files Listed:"};
    return locale;
}

const NtLocale& de_de()
{
    static const NtLocale locale = {
        U"25.12.2026",        U"21:14", U"<DIR>",     U'.',
        U" Verzeichnis von ", U"",      U"Datei(en)", U"Anzahl der angezeigten Dateien:"};
    return locale;
}

const NtLocale& fr_fr()
{
    static const NtLocale locale = {
        U"25/12/2026",      U"21:14", U"<REP>",      U'\u00A0',
        U" Répertoire de ", U"",      U"fichier(s)", U"Total des fichiers listés :"};
    return locale;
}

const NtLocale& two_digit_year()
{
    static const NtLocale locale = {
        U"25.12.26",       U"21:14", U"<DIR>",   U' ',
        U" Directory of ", U"",      U"File(s)", U"Total Files Listed:"};
    return locale;
}

const NtLocale& korean_like()
{
    // The header's word stands after the path here, so header_before is a single blank and
    // header_after carries the text.
    static const NtLocale locale = {U"2026-12-25", U"오후 09:14", U"<DIR>",   U',',
                                    U" ",          U" 디렉터리",  U"개 파일", U"전체 파일:"};
    return locale;
}

std::u32string nt_listing(const std::vector<ListedEntry>& root, const NtLocale& locale, bool with_x)
{
    return NtWriter(locale, with_x).write(root);
}

std::string dos7_listing(const std::vector<ListedEntry>& root)
{
    std::string out = " Volume in drive C is SYSTEM\r\n";
    dos7_block(root, U"", out);
    return out;
}

std::string encoded(std::u32string_view text, TextEncoding encoding)
{
    std::string out;
    // Only utf8_bom adds a mark; UTF-16 output has one only if the text itself begins with U+FEFF.
    if (encoding == TextEncoding::utf8_bom)
        out = "\xEF\xBB\xBF";
    for (char32_t c : text) {
        switch (encoding) {
        case TextEncoding::code_page_850:
            out += code_page_850_of(c);
            break;
        case TextEncoding::windows_1252:
            // Codes below 0x100 go out as the byte of the same value; above them only the euro
            // sign is mapped.
            out += c < 0x100 ? static_cast<char>(c) : c == U'€' ? '\x80' : '?';
            break;
        case TextEncoding::utf8:
        case TextEncoding::utf8_bom:
            utf8_of(c, out);
            break;
        case TextEncoding::utf16le:
            utf16le_of(c, out);
            break;
        }
    }
    return out;
}

} // namespace testing_support
