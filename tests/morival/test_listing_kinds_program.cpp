// morival given the listing of one tree as Windows NT writes it, in several locales and
// encodings, gives what the DOS 7 listing of that tree gives: the same result list, standard
// output and standard error, in every form. A listing it cannot use is named on standard error,
// and the run goes on as before.
#include "support/listing_writer.hpp"
#include "support/program_case.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

using testing_support::crlf;
using testing_support::encoded;
using testing_support::ListedEntry;
using testing_support::NtLocale;
using testing_support::ProgramRun;
using testing_support::TextEncoding;

namespace {

std::string morival()
{
    return testing_support::program_from_environment("MORIVAL");
}

// An empty short name stands for an NT entry whose long name is already a plain 8.3 name, such as
// WORDPAD.EXE. The rest are names a translation could easily damage: brackets that are no link
// target, a leading blank, accents, a junction with a target, and a size of ten digits.
const std::vector<ListedEntry> tree = {
    {U"PROGRA~1",
     U"Program Files",
     U"<DIR>",
     U"",
     0,
     {{U"ACCESS~1",
       U"Accessories",
       U"<DIR>",
       U"",
       0,
       {{U"", U"WORDPAD.EXE", U"", U"", 204800}, {U"README~1.TXT", U"Read me first.txt"}}},
      {U"SONGLI~1", U"Song [Live]", U"<DIR>", U"", 0, {{U"SONGLI~1.MP3", U"Song [Live].mp3"}}},
      {U"MUSIK~1", U"Musik für Sie", U"<DIR>", U"", 0, {{U"", U"a.txt", U"", U"", 3}}}}},
    {U"DOCUME~1", U"Documents and Settings", U"<JUNCTION>", U"C:\\Users"},
    {U"", U"CONFIG.SYS", U"", U"", 1234567890},
    {U"", U"readme.txt", U"", U"", 12},
    {U"LEADIN~1.TXT", U" leading blank.txt", U"", U"", 1},
    {U"CAFAUL~1.TXT", U"Café au lait.txt", U"", U"", 48213},
    {U"ÜBERSI~1.DOC", U"Übersicht Straße.doc", U"", U"", 1000},
};

// The lower-case line and README.TXT for readme.txt need a lookup that ignores case. The Ü is
// given as its code page 850 byte, as a DOS list would hold it. The last two paths are there to be
// missed, one from its second component on, the other only in its file name.
const std::string list = crlf({
    "C:\\PROGRA~1\\ACCESS~1\\WORDPAD.EXE",
    "C:\\PROGRA~1\\ACCESS~1\\README~1.TXT",
    "c:\\progra~1\\songli~1\\songli~1.mp3",
    "C:\\PROGRA~1\\MUSIK~1\\A.TXT",
    "C:\\DOCUME~1",
    "C:\\CONFIG.SYS",
    "C:\\README.TXT",
    "C:\\LEADIN~1.TXT",
    "C:\\CAFAUL~1.TXT",
    "C:\\" + encoded(U"ÜBERSI~1.DOC", TextEncoding::code_page_850),
    "C:\\PROGRA~1\\NOSUCH~1\\X.TXT",
    "C:\\PROGRA~1\\ACCESS~1\\GONE.TXT",
});

struct Outcome {
    int exit_code;
    std::string out, err, lst;
    // Compares all four members, so one EXPECT_EQ covers the exit code, both streams and the
    // result list.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Outcome; without it a failure would show the object's raw bytes. PrintToString escapes line ends
// and bytes above 127, which keeps differences visible.
void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << "code " << o.exit_code << ", out " << testing::PrintToString(o.out) << ", err "
        << testing::PrintToString(o.err) << ", lst " << testing::PrintToString(o.lst);
}

Outcome run_morival(const std::string& listing, const std::string& list_text,
                    const std::vector<std::string>& options)
{
    // A directory of its own for each run keeps a morival.lst of an earlier run from being read as
    // the result of this one.
    testing_support::TempDir dir;
    dir.write("list.txt", list_text);
    dir.write("dir.txt", listing);
    // The names are relative to the directory the program runs in, so messages quote "dir.txt" and
    // not a path that changes from run to run.
    std::vector<std::string> args = {"list.txt", "dir.txt"};
    args.insert(args.end(), options.begin(), options.end());
    ProgramRun run = testing_support::run_program(morival(), args, dir.path());
    // A run that leaves no result list gives an empty lst, so such runs can still be compared.
    return {run.exit_code, run.out, run.err,
            dir.exists("morival.lst") ? dir.read("morival.lst") : ""};
}

// The form without options has to stay in: it is the one whose result list is written out in full
// below.
const std::vector<std::vector<std::string>> forms = {{},
                                                     {"/beside"},
                                                     {"/namebeside"},
                                                     {"/pro", "/V"},
                                                     {"/noANSItoASCII"},
                                                     {"/noANSItoASCII", "/namebeside"}};

struct Kind {
    const char* name;
    // Only a reference, so the locale has to live at least as long as the Kind.
    const NtLocale& locale;
    TextEncoding encoding;
};

} // namespace

// The run on the DOS 7 listing sets the expected outcome for each form, and the nine NT listings
// of the same tree must match it in full.
TEST(ListingKinds, AnNtListingGivesWhatTheDos7ListingOfTheTreeGives)
{
    // The Korean-like locale comes only in Unicode encodings, since code page 850 has no Hangul.
    const Kind kinds[] = {
        {"en-US, code page 850", testing_support::en_us(), TextEncoding::code_page_850},
        {"de-DE, code page 850", testing_support::de_de(), TextEncoding::code_page_850},
        {"fr-FR, code page 850", testing_support::fr_fr(), TextEncoding::code_page_850},
        {"two-digit year, code page 850", testing_support::two_digit_year(),
         TextEncoding::code_page_850},
        {"en-US, UTF-16LE", testing_support::en_us(), TextEncoding::utf16le},
        {"fr-FR, UTF-16LE", testing_support::fr_fr(), TextEncoding::utf16le},
        {"Korean-like, UTF-16LE", testing_support::korean_like(), TextEncoding::utf16le},
        {"de-DE, UTF-8", testing_support::de_de(), TextEncoding::utf8},
        {"Korean-like, UTF-8 with a byte order mark", testing_support::korean_like(),
         TextEncoding::utf8_bom},
    };
    const std::string dos7 = testing_support::dos7_listing(tree);
    for (const std::vector<std::string>& options : forms) {
        Outcome expected = run_morival(dos7, list, options);
        // Equal outcomes alone would also pass if both listings were read wrongly in the same way,
        // so the plain form is checked against literal text first. ASSERT ends the test here, as
        // comparing with a wrong yardstick would tell nothing.
        if (options.empty()) {
            // The accented names are expected in code page 850: 81 is ü, 82 is é, 9A is Ü and E1
            // is ß. The literals are split after 9A and E1 because a hex escape would take the
            // following b or e as a further digit. The two missed paths keep their short names
            // from the missed component on.
            ASSERT_EQ(expected.lst,
                      crlf({"Program Files\\Accessories\\WORDPAD.EXE",
                            "Program Files\\Accessories\\Read me first.txt",
                            "Program Files\\Song [Live]\\Song [Live].mp3",
                            "Program Files\\Musik f\x81r Sie\\a.txt", "Documents and Settings",
                            "CONFIG.SYS", "readme.txt", " leading blank.txt", "Caf\x82 au lait.txt",
                            "\x9A"
                            "bersicht Stra\xE1"
                            "e.doc",
                            "Program Files\\NOSUCH~1\\X.TXT",
                            "Program Files\\Accessories\\GONE.TXT", ""}));
        }
        for (const Kind& kind : kinds) {
            std::string listing =
                encoded(testing_support::nt_listing(tree, kind.locale), kind.encoding);
            EXPECT_EQ(run_morival(listing, list, options), expected)
                << kind.name << (options.empty() ? "" : " " + options[0]);
        }
    }
}

TEST(ListingKinds, DecodedNamesBecomeTheirBytesInTheCodePageWanted)
{
    // Code page 850 has ı, at D5, but not č, ş or €; Windows-1252 has €, at 80, but none of the
    // other three.
    const std::vector<ListedEntry> names = {
        {U"AJ~1.TXT", U"čaj.txt"}, {U"ISIK~1.TXT", U"ışık.txt"}, {U"EURO~1.TXT", U"€ uro.txt"}};
    const std::string names_list = crlf({"C:\\AJ~1.TXT", "C:\\ISIK~1.TXT", "C:\\EURO~1.TXT"});
    struct Row {
        TextEncoding encoding;
        std::vector<std::string> options;
        std::string lst;
    };
    const Row rows[] = {
        {TextEncoding::utf16le, {}, crlf({"?aj.txt", "\xD5?\xD5k.txt", "? uro.txt", ""})},
        {TextEncoding::utf8, {}, crlf({"?aj.txt", "\xD5?\xD5k.txt", "? uro.txt", ""})},
        {TextEncoding::utf16le,
         {"/noANSItoASCII"},
         crlf({"?aj.txt", "???k.txt", "\x80 uro.txt", ""})},
    };
    for (const Row& row : rows) {
        std::string listing =
            encoded(testing_support::nt_listing(names, testing_support::en_us()), row.encoding);
        Outcome outcome = run_morival(listing, names_list, row.options);
        // Replaced characters bring no warning and the lines still count as complete. Three paths
        // are reported as 4 lines, which fits the empty last line of the expected list.
        EXPECT_EQ(outcome.err, " Lines of 4 lines complete: 4");
        EXPECT_EQ(outcome.lst, row.lst);
    }
}

TEST(ListingKinds, AListingWithoutShortNamesIsNamedAndReadAsBefore)
{
    const std::string one_line = crlf({"C:\\PROGRA~1\\ACCESS~1\\README~1.TXT"});
    // The single path has three components, and each counts as a name not found.
    const std::string as_before =
        " Lines of 2 lines complete: 2\n\n 3 file/path names of 3 not found!\n";
    std::vector<ListedEntry> no_short_names = tree;
    // A lambda has no name to call itself by, so it is passed to itself as self. The return type
    // must be written out, because a deduced one would not be known yet at the inner call.
    auto clear = [](auto& self, std::vector<ListedEntry>& entries) -> void {
        for (ListedEntry& e : entries) {
            e.short_name.clear();
            self(self, e.children);
        }
    };
    clear(clear, no_short_names);
    // Three full paths on one drive, with neither header nor columns, as a bare listing has them.
    std::u32string bare = U"C:\\Program Files\r\nC:\\Program Files\\Accessories\r\n"
                          U"C:\\Program Files\\Accessories\\Read me first.txt\r\n";
    const std::string without_x =
        " WARNING: Reference list \"dir.txt\" is a Windows DIR list without short names: make "
        "it with \"dir /a /s /x\".\n";
    const std::string blank =
        " WARNING: Reference list \"dir.txt\" holds no short names: its volume kept none; make "
        "the list on the medium the names came from.\n";
    const std::string bare_paths = " WARNING: Reference list \"dir.txt\" is a bare list of "
                                   "paths: make it with \"DIR /A /S /X\".\n";
    struct Row {
        const char* name;
        std::string listing;
        std::string warning;
    };
    const Row rows[] = {
        {"en-US without /X",
         encoded(testing_support::nt_listing(tree, testing_support::en_us(), false),
                 TextEncoding::code_page_850),
         without_x},
        {"de-DE without /X, UTF-16LE",
         encoded(testing_support::nt_listing(tree, testing_support::de_de(), false),
                 TextEncoding::utf16le),
         without_x},
        {"a blank short-name column everywhere",
         encoded(testing_support::nt_listing(no_short_names, testing_support::en_us()),
                 TextEncoding::code_page_850),
         blank},
        {"a blank short-name column everywhere, UTF-16LE",
         encoded(testing_support::nt_listing(no_short_names, testing_support::fr_fr()),
                 TextEncoding::utf16le),
         blank},
        {"dir /b /s", encoded(bare, TextEncoding::code_page_850), bare_paths},
        {"dir /b /s, UTF-16LE", encoded(bare, TextEncoding::utf16le), bare_paths},
    };
    for (const Row& row : rows)
        for (const char* mode : {"", "/pro"}) {
            // The empty mode must give no option at all; pushed as it is, it would reach the
            // program as an empty argument.
            std::vector<std::string> options;
            if (*mode)
                options.push_back(mode);
            Outcome outcome = run_morival(row.listing, one_line, options);
            EXPECT_EQ(outcome.exit_code, 0) << row.name;
            // The warning comes ahead of the usual report and changes neither that report nor the
            // exit code.
            EXPECT_EQ(outcome.err, row.warning + as_before) << row.name << " " << mode;
            EXPECT_EQ(outcome.lst, crlf({"PROGRA~1\\ACCESS~1\\README~1.TXT", ""})) << row.name;
        }
}

// A blank column alone is no sign of a volume without short names: DOCS, letter.txt and
// AUTOEXEC.BAT need no other short name. They are found under their own names, and standard error
// holds just the count.
TEST(ListingKinds, ABlankShortNameColumnOfPlain83NamesIsNoFault)
{
    const std::vector<ListedEntry> plain = {
        {U"", U"DOCS", U"<DIR>", U"", 0, {{U"", U"letter.txt", U"", U"", 5}}},
        {U"", U"AUTOEXEC.BAT", U"", U"", 7}};
    std::string listing = encoded(testing_support::nt_listing(plain, testing_support::de_de()),
                                  TextEncoding::code_page_850);
    Outcome outcome = run_morival(listing, crlf({"C:\\DOCS\\LETTER.TXT", "C:\\AUTOEXEC.BAT"}), {});
    EXPECT_EQ(outcome.err, " Lines of 3 lines complete: 3");
    EXPECT_EQ(outcome.lst, crlf({"DOCS\\letter.txt", "AUTOEXEC.BAT", ""}));
}
