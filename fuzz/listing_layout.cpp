// The decision of a listing's kind and the DOS 7 lines it becomes, on any bytes: no crash, and
// every line the translation writes is a DOS 7 header or entry line. And a DOS 7 listing made by
// the tests' generator, from a seed taken from the input, is always read as DOS 7.
// Input: a byte that chooses between the two, then the listing (or the seed).
#include "morival/listing_layout.hpp"
#include "fuzz/fuzz_support.hpp"
#include "lib/text_reader.hpp"
#include "morival/listing_translation.hpp"
#include "oracle/listing_generator.hpp"

#include <functional>
#include <string>

namespace {

using fuzzing::require;

std::string listing_file;

// " Directory of X:\path", or the short name in columns 0 to 11 (a blank at 8), blanks from 12
// to 43 and a long name after them.
void check_dos7_lines(std::string_view bytes)
{
    constexpr std::string_view header = " Directory of ";
    require(bytes.empty() || bytes.back() == '\n', "every line ends with its line feed");
    while (!bytes.empty()) {
        std::string_view line = bytes.substr(0, bytes.find('\n'));
        bytes.remove_prefix(line.size() + 1);
        require(line.find('\r') == std::string_view::npos, "no CR is left");
        if (line.starts_with(header)) {
            require(line.substr(header.size() + 1, 2) == ":\\", "a header names a drive");
            continue;
        }
        require(line.size() >= 44 && line[8] == ' ' &&
                    line.substr(12, 32).find_first_not_of(' ') == std::string_view::npos,
                "an entry line has the DOS 7 columns");
        require(line[0] != ' ' ||
                    line.substr(0, 12).find_first_not_of(' ') == std::string_view::npos,
                "an entry without a short name has none at all");
    }
}

void check_any_listing(std::string_view listing, bool noANSItoASCII)
{
    fuzzing::write_file(listing_file, listing);
    std::optional<listtools::TextReader> reader = listtools::TextReader::open(listing_file);
    require(reader.has_value(), "the listing opens");
    listtools::RawText raw = reader->raw_text(listtools::TextReader::CtrlZ::cut_by_caller);
    morival::Workers workers(2);
    morival::ReadableListing readable = morival::readable_listing(raw, workers, noANSItoASCII);
    if (readable.translated)
        check_dos7_lines(readable.bytes);
    else
        require(readable.bytes == listing.substr(0, listing.find('\x1A')),
                "a listing not translated is read as it is, up to its Ctrl-Z");
}

void check_generated_listing(std::string_view seed)
{
    std::mt19937_64 random(std::hash<std::string_view>{}(seed));
    oracle::GeneratedCase c = oracle::generate_case(random, seed.size() % 2 == 1);
    morival::ListingLayout layout = morival::classify_listing(c.listing);
    require(layout.kind == morival::ListingKind::dos7, "a DOS 7 listing is read as DOS 7");
    require(layout.unusable == morival::Unusable::none, "a DOS 7 listing is never refused");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    listing_file = fuzzing::scratch_file("fuzz-listing-layout");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::Input in(data, size);
    unsigned char choice = in.byte();
    if (choice % 4 == 3)
        check_generated_listing(in.rest());
    else
        check_any_listing(in.rest(), choice % 4 == 1);
    return 0;
}
