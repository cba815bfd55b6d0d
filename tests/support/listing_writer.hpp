// Reference listings of one tree as each producer writes them: the DOS 7 DIR /A /S layout, and
// Windows NT's dir /a /s /x in the column layouts of several locales, in code page 850, UTF-8
// or UTF-16LE. Written from the layouts' rules, for tests that hold the kinds against each
// other.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ListedEntry {
    std::u32string short_name; // empty: the long name is an 8.3 name itself
    std::u32string long_name;
    // Empty for a file; "<DIR>" for a directory (written in the locale's word); any other
    // bracketed word marks a reparse point that leads to `target`.
    std::u32string type = {};
    std::u32string target = {};
    long long size = 0;
    std::vector<ListedEntry> children = {};
};

struct NtLocale {
    std::u32string date;           // an entry's date as written
    std::u32string time;           // an entry's time, with its AM/PM word
    std::u32string directory_word; // the word of a directory
    char32_t thousands;            // the size's thousands separator
    std::u32string header_before;  // a header before the drive
    std::u32string header_after;   // a header after the path
    std::u32string files_word;     // the per-directory totals
    std::u32string total_words;    // the final totals
};

// en-US (12-hour clock), de-DE (24-hour), fr-FR (<REP>, no-break spaces), a locale with a
// two-digit year, and a Korean-like one (an AM/PM word before the time, a word after the
// header's path).
const NtLocale& en_us();
const NtLocale& de_de();
const NtLocale& fr_fr();
const NtLocale& two_digit_year();
const NtLocale& korean_like();

// The listing of drive C as dir /a /s /x (or without /X) writes it, lines ending in CR LF.
std::u32string nt_listing(const std::vector<ListedEntry>& root, const NtLocale& locale,
                          bool with_x = true);

// The same tree as DOS 7's DIR /A /S: short names in code page 850, long names in
// Windows-1252, lines ending in CR LF.
std::string dos7_listing(const std::vector<ListedEntry>& root);

enum class TextEncoding { code_page_850, windows_1252, utf8, utf8_bom, utf16le };

// The characters in bytes; one the code page lacks becomes '?'.
std::string encoded(std::u32string_view text, TextEncoding encoding);

} // namespace testing_support
