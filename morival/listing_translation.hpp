// The reference listing as the searches read it: a DOS 7 listing as it is, an NT or mdir
// listing turned into the DOS 7 layout once, ahead of the index.
#pragma once

#include "lib/raw_text.hpp"
#include "morival/command_line.hpp"
#include "morival/listing_layout.hpp"
#include "morival/workers.hpp"

#include <memory>
#include <string_view>

namespace morival {

struct ReadableListing {
    // DOS 7 lines up to the end of the data: " Directory of X:\path" headers and entry lines
    // with the short name in columns 0 to 11 and the long name from column 44.
    std::string_view bytes;
    LongNamePage long_names = LongNamePage::windows_1252;
    Unusable unusable = Unusable::none;
    // Whether `bytes` are a translation, no longer in the listing's own bytes.
    bool translated = false;
    std::unique_ptr<char[]> owned;
};

// Decides the listing's kind from the start of `raw` (the whole listing, before its first
// Ctrl-Z is looked for) and makes it readable; lets the system take `raw` back once it holds a
// translation. A DOS 7 listing, an unsure one and one that
// holds no short names keep their bytes up to the first Ctrl-Z. Long names and headers of a
// decoded listing become code page 850 bytes, or Windows-1252 ones under /noANSItoASCII;
// short names always code page 850. Translates in parts side by side on `workers`.
ReadableListing readable_listing(listtools::RawText& raw, Workers& workers, bool noANSItoASCII);

} // namespace morival
