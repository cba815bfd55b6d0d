// The decision of a listing's kind, and the DOS 7 lines an NT or mdir listing becomes.
#include "lib/text_reader.hpp"
#include "morival/listing_layout.hpp"
#include "morival/listing_translation.hpp"
#include "oracle/listing_generator.hpp"
#include "support/listing_writer.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using morival::classify_listing;
using morival::ListingEncoding;
using morival::ListingKind;
using morival::Unusable;
using testing_support::encoded;
using testing_support::TextEncoding;

namespace {

// Adds no byte order mark; rows that want one put FF FE in front.
std::string utf16(std::u32string_view text)
{
    return encoded(text, TextEncoding::utf16le);
}

std::string oem(std::u32string_view text)
{
    return encoded(text, TextEncoding::code_page_850);
}

// Date and time take 20 columns and the size field the next 18, so 412 ends at index 37, the
// field_end expected for en-US. The short name starts at 39 and the long name 13 columns further
// on, at 52, also where the short name is blank.
const std::u32string en_us_block = U" Volume in drive C is SYSTEM\r\n"
                                   U"\r\n Directory of C:\\\r\n\r\n"
                                   U"12/25/2026  09:14 PM    <DIR>          PROGRA~1     "
                                   U"Program Files\r\n"
                                   U"12/25/2026  09:14 PM               412              "
                                   U"CONFIG.SYS\r\n"
                                   U"               1 File(s)            412 bytes\r\n";

struct ReadResult {
    std::string bytes;
    morival::LongNamePage long_names;
    Unusable unusable;
};

// The listing as the searches read it, from a file as the run opens it.
ReadResult read_as_dos7(const std::string& listing, bool noANSItoASCII = false)
{
    testing_support::TempDir dir;
    dir.write("dir.txt", listing);
    std::optional<listtools::TextReader> reader =
        listtools::TextReader::open((dir.path() / "dir.txt").string());
    // The bytes are taken uncut, because whether a 1A byte ends the data depends on the encoding,
    // which is not settled until readable_listing has looked at them.
    listtools::RawText raw = reader->raw_text(listtools::TextReader::CtrlZ::cut_by_caller);
    morival::Workers workers(4);
    morival::ReadableListing readable = morival::readable_listing(raw, workers, noANSItoASCII);
    // Copies the bytes into a string of the result's own, since the reader and the raw text end
    // with this function.
    return {std::string(readable.bytes), readable.long_names, readable.unusable};
}

template <class Text>
Text repeated(const Text& text, int times)
{
    // Starts from an empty Text, so both byte strings and UTF-32 strings work and zero times gives
    // an empty one.
    Text out;
    for (int k = 0; k < times; ++k)
        out += text;
    return out;
}

// The form a translated entry takes: base name at column 0, extension at 9, long name at 44,
// blanks where size and date would be, and a bare line feed. The resize calls cut as well as pad,
// so a base of more than 9 characters would lose its end.
std::string dos7_entry(std::string_view name, std::string_view ext, std::string_view long_name)
{
    std::string line(name);
    line.resize(9, ' ');
    line += ext;
    line.resize(44, ' ');
    return line + std::string(long_name) + "\n";
}

} // namespace

TEST(ListingLayout, DecidesTheKindFromTheStart)
{
    struct Row {
        const char* name;
        std::string listing;
        ListingKind kind;
        ListingEncoding encoding;
        Unusable unusable;
        // Index of the last column of the size field, from 0: 37 for en-US, and 34 for de-DE,
        // whose 24-hour time is three characters shorter.
        std::size_t field_end;
    };
    using enum ListingKind;
    const ListingEncoding oem850 = ListingEncoding::code_page_850;
    // An NT listing needs a header before its entries and one layout throughout; a DOS 7 entry or
    // a second date format among them turns the decision back to dos7. Bare paths are reported
    // from two complete lines on the same drive: one path, two drives, or a second line without
    // its line end are not enough.
    const Row rows[] = {
        {"empty", "", dos7, oem850, Unusable::none, 0},
        {"DOS 7",
         oem(U" Directory of C:\\\r\nPROGRA~1     <DIR>        01.05.03  12:01 Program "
             U"Files\r\n"),
         dos7, oem850, Unusable::none, 0},
        {"a DOS 7 short name that looks like a date",
         oem(U" Directory of C:\\\r\n12-25-20 26         123  01.05.03  12:01 x\r\n"), dos7, oem850,
         Unusable::none, 0},
        {"en-US", oem(en_us_block), nt, oem850, Unusable::none, 37},
        {"de-DE", oem(testing_support::nt_listing({{U"A~1", U"a b"}}, testing_support::de_de())),
         nt, oem850, Unusable::none, 34},
        {"UTF-16LE", utf16(en_us_block), nt, ListingEncoding::utf16le, Unusable::none, 37},
        {"UTF-16LE with a byte order mark", "\xFF\xFE" + utf16(en_us_block), nt,
         ListingEncoding::utf16le, Unusable::none, 37},
        {"UTF-8 with a byte order mark", encoded(en_us_block, TextEncoding::utf8_bom), nt,
         ListingEncoding::utf8, Unusable::none, 37},
        {"UTF-8 with an accent",
         encoded(testing_support::nt_listing({{U"CAF~1", U"café"}}, testing_support::en_us()),
                 TextEncoding::utf8),
         nt, ListingEncoding::utf8, Unusable::none, 37},
        {"mdir",
         " Volume in drive : has no label\nDirectory for ::/\n\nREADME~1 TXT         3 "
         "2026-12-25  22:29  Read me.txt\n",
         mdir, oem850, Unusable::none, 0},
        {"NT without /X",
         oem(testing_support::nt_listing({{U"PROGRA~1", U"Program Files", U"<DIR>"}},
                                         testing_support::en_us(), false)),
         nt, oem850, Unusable::nt_without_x, 37},
        {"dir /b /s", "C:\\A\r\nC:\\A\\B.TXT\r\n", dos7, oem850, Unusable::bare_paths, 0},
        {"one full path is too little to tell", "C:\\A\r\n", dos7, oem850, Unusable::none, 0},
        {"full paths under two drives", "C:\\A\r\nD:\\B\r\n", dos7, oem850, Unusable::none, 0},
        {"full paths, the last one cut", "C:\\A\r\nC:\\B", dos7, oem850, Unusable::none, 0},
        {"dir /b /s in UTF-16LE", utf16(U"C:\\A\r\nC:\\A\\B.TXT\r\n"), dos7,
         ListingEncoding::utf16le, Unusable::bare_paths, 0},
        {"an NT header alone", oem(U" Directory of C:\\\r\n\r\n"), dos7, oem850, Unusable::none, 0},
        {"NT entries, then a DOS 7 one",
         oem(en_us_block + U"AUTOEXEC BAT           412  14.02.03  09:12 AUTOEXEC.BAT\r\n"), dos7,
         oem850, Unusable::none, 0},
        {"NT entries in two layouts",
         oem(en_us_block + U"25.12.2026  21:14    <DIR>          PROGRA~2     Other\r\n"), dos7,
         oem850, Unusable::none, 0},
        {"an entry before any header",
         oem(U"12/25/2026  09:14 PM    <DIR>          PROGRA~1     Program Files\r\n"), dos7,
         oem850, Unusable::none, 0},
        {"mdir's header after an entry", "README   TXT\nDirectory for ::/\n", dos7, oem850,
         Unusable::none, 0},
    };
    for (const Row& row : rows) {
        morival::ListingLayout layout = classify_listing(row.listing);
        EXPECT_EQ(layout.kind, row.kind) << row.name;
        EXPECT_EQ(layout.unusable, row.unusable) << row.name;
        // For an ordinary DOS 7 listing the encoding in the row is just a filler and is not
        // compared.
        if (row.kind != dos7 || row.unusable != Unusable::none) {
            EXPECT_EQ(layout.encoding, row.encoding) << row.name;
        }
        // The column has a meaning for NT listings alone; the other rows carry 0.
        if (row.kind == nt) {
            EXPECT_EQ(layout.field_end, row.field_end) << row.name;
        }
    }
}

TEST(ListingLayout, EveryGeneratedDos7ListingIsReadAsDos7)
{
    // The fixed seed feeds the generator the same random numbers on every run, so a failure can be
    // repeated.
    std::mt19937_64 random(21);
    for (int k = 0; k < 20000; ++k) {
        // Odd values of k pass true, which splits the 20000 cases evenly between the generator's
        // two modes.
        oracle::GeneratedCase c = oracle::generate_case(random, k % 2 == 1);
        morival::ListingLayout layout = classify_listing(c.listing);
        // Stops at the first wrong decision and prints its listing, rather than going on through
        // thousands more.
        ASSERT_EQ(layout.kind, ListingKind::dos7) << c.listing;
        ASSERT_EQ(layout.unusable, Unusable::none) << c.listing;
    }
}

TEST(ListingLayout, EveryListingOfTheSourceTreeIsReadAsDos7)
{
    namespace fs = std::filesystem;
    const fs::path source = LISTTOOLS_SOURCE_DIR;
    auto bytes_of = [](const fs::path& file) {
        // Binary mode keeps CRs and Ctrl-Z bytes on platforms whose text mode would change them or
        // stop at them.
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::vector<std::pair<fs::path, std::string>> listings = {
        {"examples/DIR_List.txt", bytes_of(source / "examples" / "DIR_List.txt")}};
    // A seed of the lookup target: two bytes of options, the list, a NUL, the listing.
    for (const fs::directory_entry& seed :
         fs::directory_iterator(source / "fuzz" / "corpus" / "lookup_differential")) {
        std::string input = bytes_of(seed.path());
        // Starts behind the two option bytes, since one of them may itself be zero. A shorter seed
        // is searched from its end, which finds nothing.
        std::size_t nul = input.find('\0', std::min<std::size_t>(2, input.size()));
        // A seed without that NUL has no listing part and is left out.
        if (nul != std::string::npos)
            listings.emplace_back(seed.path(), input.substr(nul + 1));
    }
    // Keeps the loop below from passing on next to nothing: with the example counted, at least ten
    // seeds must have given a listing.
    ASSERT_GT(listings.size(), 10u);
    for (const auto& [file, listing] : listings) {
        morival::ListingLayout layout = classify_listing(listing);
        EXPECT_EQ(layout.kind, ListingKind::dos7) << file;
        EXPECT_EQ(layout.unusable, Unusable::none) << file;
    }
}

TEST(ListingTranslation, AnNtListingBecomesDos7Lines)
{
    const std::u32string listing =
        U" Volume in drive C is SYSTEM\r\n Volume Serial Number is 1A2B-3C4D\r\n\r\n"
        U" Directory of C:\\\r\n\r\n"
        U"12/25/2026  09:14 PM    <DIR>          PROGRA~1     Program Files\r\n"
        U"12/25/2026  09:14 PM    <JUNCTION>     DOCUME~1     Documents and Settings "
        U"[C:\\Users]\r\n"
        U"12/25/2026  09:14 PM    <SYMLINKD>     LINK~1       Link [x] [\\??\\C:\\a [b]]\r\n"
        U"12/25/2026  09:14 PM    <DIR>          SONGLI~1     Song [Live]\r\n"
        U"12/25/2026  09:14 PM            48,213 SONGLI~1.MP3 Song [Live].mp3\r\n"
        U"12/25/2026  09:14 PM               412              readme.txt\r\n"
        U"12/25/2026  09:14 PM               412              no short name.txt\r\n"
        U"12/25/2026  09:14 PM                 1 LEADIN~1.TXT   two blanks\r\n"
        U"               4 File(s)         48,625 bytes\r\n\r\n"
        U" Directory of C:\\Program Files\r\n\r\n"
        U"12/25/2026  09:14 PM    <DIR>                       .\r\n"
        U"12/25/2026  09:14 PM    <DIR>                       ..\r\n"
        U"               0 File(s)              0 bytes\r\n\r\n"
        U"     Total Files Listed:\r\n               4 File(s)         48,625 bytes\r\n";
    // readme.txt has a blank short-name column but is a plain 8.3 name, so it fills the short-name
    // columns itself, in its own case; "no short name.txt" cannot, and leaves them blank. Of the
    // three blanks before "two blanks" one separates the columns and two belong to the name.
    const std::string expected =
        " Directory of C:\\\n" + dos7_entry("PROGRA~1", "", "Program Files") +
        dos7_entry("DOCUME~1", "", "Documents and Settings") +
        dos7_entry("LINK~1", "", "Link [x]") + dos7_entry("SONGLI~1", "", "Song [Live]") +
        dos7_entry("SONGLI~1", "MP3", "Song [Live].mp3") +
        dos7_entry("readme", "txt", "readme.txt") + dos7_entry("", "", "no short name.txt") +
        dos7_entry("LEADIN~1", "TXT", "  two blanks") + " Directory of C:\\Program Files\n" +
        dos7_entry(".", "", ".") + dos7_entry("..", "", "..");
    // The names are plain ASCII, so the three encodings must give the very same bytes.
    for (TextEncoding encoding :
         {TextEncoding::code_page_850, TextEncoding::utf8_bom, TextEncoding::utf16le}) {
        ReadResult read = read_as_dos7(encoded(listing, encoding));
        EXPECT_EQ(read.bytes, expected) << static_cast<int>(encoding);
        EXPECT_EQ(read.unusable, Unusable::none);
    }
    EXPECT_EQ(read_as_dos7("\xFF\xFE" + utf16(listing)).bytes, expected) << "UTF-16LE with a BOM";
}

TEST(ListingTranslation, HeadersLoseWhatTheFirstHeaderHasAroundThePath)
{
    const std::u32string korean_like = U" C:\\ 디렉터리\r\n\r\n"
                                       U"2026-12-25  오후 09:14    <DIR>          PROGRA~1     "
                                       U"Program Files\r\n\r\n"
                                       U" C:\\Program Files 디렉터리\r\n\r\n"
                                       U"2026-12-25  오후 09:14                 3 A~1.TXT      "
                                       U"a b.txt\r\n";
    // Covers what mdir writes differently: slashes in the path become backslashes, and an entry
    // without a long name gets its short one, so CONFIG SYS becomes CONFIG.SYS. Two blanks follow
    // the time; of the three before leading.txt the last is part of the name.
    const std::string mdir = " Volume in drive : has no label\n"
                             "Directory for ::/\n\n"
                             "PROGRA~1     <DIR>     2026-12-25  22:29  Program Files\n"
                             "CONFIG   SYS         3 2026-12-25  22:29 \n"
                             "        2 files                   3 bytes\n\n"
                             "Directory for ::/Program Files/Sub\n\n"
                             ".            <DIR>     2026-12-25  22:29 \n"
                             "LEADIN~1 TXT         3 2026-12-25  22:29   leading.txt\n";
    struct Row {
        const char* name;
        std::string listing;
        std::string expected;
    };
    const Row rows[] = {
        {"Korean-like, UTF-16LE", utf16(korean_like),
         " Directory of C:\\\n" + dos7_entry("PROGRA~1", "", "Program Files") +
             " Directory of C:\\Program Files\n" + dos7_entry("A~1", "TXT", "a b.txt")},
        {"mdir", mdir,
         " Directory of ::\\\n" + dos7_entry("PROGRA~1", "", "Program Files") +
             dos7_entry("CONFIG", "SYS", "CONFIG.SYS") + " Directory of ::\\Program Files\\Sub\n" +
             dos7_entry(".", "", ".") + dos7_entry("LEADIN~1", "TXT", " leading.txt")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(read_as_dos7(row.listing).bytes, row.expected) << row.name;
}

// In UTF-16LE the bytes 1A and 0A also occur inside other characters, so the end of the data and
// the ends of lines must be found on whole characters.
TEST(ListingTranslation, DecodedTextKeepsTheLineRulesOnCharacters)
{
    std::u32string head = U" Directory of C:\\\r\n\r\n";
    std::u32string entry = U"12/25/2026  09:14 PM                 1 A~1.TXT      ";
    struct Row {
        const char* name;
        std::string listing;
        bool noANSItoASCII;
        std::string expected;
    };
    const std::string e_caron_utf16 = utf16(U"Ě"); // its first byte is a Ctrl-Z
    // Ě is U+011A, stored as 1A 01, and Ċ is U+010A, stored as 0A 01; neither may end anything,
    // and both become question marks in code page 850. The 2000 plain lines are 55 bytes each, so
    // the UTF-8 accent comes some 110000 bytes in, and a decision from the start alone would miss
    // it. Bytes already in code page 850 pass unchanged, even under /noANSItoASCII.
    const Row rows[] = {
        {"a Ctrl-Z character ends the data",
         utf16(head + entry +
               U"ab\x1A"
               U"cd\r\n"),
         false, " Directory of C:\\\n" + dos7_entry("A~1", "TXT", "ab")},
        {"a Ctrl-Z byte inside a character does not",
         utf16(head + entry + U"Ěa\r\n") + utf16(entry + U"b\r\n"), false,
         " Directory of C:\\\n" + dos7_entry("A~1", "TXT", "?a") + dos7_entry("A~1", "TXT", "b")},
        {"a unit that holds a line feed byte is no line end", utf16(head + entry + U"Ċ\u0A0Ab\r\n"),
         false, " Directory of C:\\\n" + dos7_entry("A~1", "TXT", "??b")},
        {"CRs anywhere are dropped", utf16(head + entry + U"a\rb\r\r\n"), false,
         " Directory of C:\\\n" + dos7_entry("A~1", "TXT", "ab")},
        {"Windows-1252 under /noANSItoASCII", utf16(head + entry + U"é€\r\n"), true,
         " Directory of C:\\\n" + dos7_entry("A~1", "TXT", "\xE9\x80")},
        {"code page 850 by default", utf16(head + entry + U"é€ı\r\n"), false,
         " Directory of C:\\\n" + dos7_entry("A~1", "TXT", "\x82?\xD5")},
        {"a UTF-8 accent far from the start",
         encoded(head + repeated(entry + U"a\r\n", 2000) + entry + U"é\r\n", TextEncoding::utf8),
         false,
         " Directory of C:\\\n" + repeated(dos7_entry("A~1", "TXT", "a"), 2000) +
             dos7_entry("A~1", "TXT", "\x82")},
        {"a Ctrl-Z byte ends a code page 850 listing",
         oem(head + entry) + "ab\x1A"
                             "cd\r\n",
         false, " Directory of C:\\\n" + dos7_entry("A~1", "TXT", "ab")},
        {"code page 850 bytes stay as they are", oem(head + entry) + "\x82\xD5\r\n", true,
         " Directory of C:\\\n" + dos7_entry("A~1", "TXT", "\x82\xD5")},
    };
    // Confirms what the Ctrl-Z row rests on; without a leading 1A byte that row would prove
    // nothing.
    ASSERT_EQ(e_caron_utf16[0], '\x1A');
    for (const Row& row : rows)
        EXPECT_EQ(read_as_dos7(row.listing, row.noANSItoASCII).bytes, row.expected) << row.name;
}

// A DOS 7 listing brings its long names in Windows-1252 and an NT one here in code page 850.
// Decoded UTF-16 or UTF-8 names are already in the page the run wants, and as_wanted keeps the
// output from converting them a second time.
TEST(ListingTranslation, TheOutputConvertsLongNamesFromThePageTheyArriveIn)
{
    using morival::LongNamePage;
    std::u32string nt = en_us_block;
    EXPECT_EQ(read_as_dos7(oem(U" Directory of C:\\\r\n")).long_names, LongNamePage::windows_1252);
    EXPECT_EQ(read_as_dos7(oem(nt)).long_names, LongNamePage::code_page_850);
    EXPECT_EQ(read_as_dos7(utf16(nt)).long_names, LongNamePage::as_wanted);
    EXPECT_EQ(read_as_dos7(encoded(nt, TextEncoding::utf8_bom)).long_names,
              LongNamePage::as_wanted);
    // An NT listing without short names is not translated but read like a DOS 7 one, so its long
    // names count as Windows-1252 although the layout was recognised.
    ReadResult without_x = read_as_dos7(
        oem(testing_support::nt_listing({{U"A~1", U"a b"}}, testing_support::en_us(), false)));
    EXPECT_EQ(without_x.long_names, LongNamePage::windows_1252);
    EXPECT_EQ(without_x.unusable, Unusable::nt_without_x);
}
