// The reading rules of a list file written out plainly, for the tests and fuzz targets to hold
// the readers and the tools against: the data ends at the first Ctrl-Z, every CR is dropped
// before anything is counted, a read takes the characters up to and including the next line
// feed but at most `limit`, and only a read that runs into the end of the data sets the
// end-of-file state. Header-only, so that the fuzz build, which has no test library, shares it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace testing_support {

// The characters a text-mode reader delivers: the bytes up to the first Ctrl-Z, without CRs.
inline std::string text_mode(std::string_view bytes)
{
    std::string text(bytes.substr(0, bytes.find('\x1A')));
    std::erase(text, '\r');
    return text;
}

class ModelReader {
public:
    explicit ModelReader(std::string_view bytes) : text_(text_mode(bytes)) {}

    // A read that finds no data delivers nothing and leaves `line` as it was.
    bool read_line(std::string& line, std::size_t limit)
    {
        std::string_view ahead = std::string_view(text_).substr(pos_, limit);
        std::size_t lf = ahead.find('\n');
        std::size_t take = lf == std::string_view::npos ? ahead.size() : lf + 1;
        if (lf == std::string_view::npos && take < limit)
            eof_ = true;
        if (take == 0)
            return false;
        line.assign(text_, pos_, take);
        pos_ += take;
        return true;
    }

    bool eof() const { return eof_; }

    void rewind()
    {
        pos_ = 0;
        eof_ = false;
    }

private:
    std::string text_;
    std::size_t pos_ = 0;
    bool eof_ = false;
};

// The loop every tool runs over a list: test the end-of-file state, then read. `visit` gets
// each read's characters, empty for a read that delivers nothing, and the end-of-file state
// after it. When the last line ends with a line feed or at the limit, one more read finds
// nothing; an empty list gives that one read alone.
template <typename Visit>
void for_each_read(std::string_view bytes, std::size_t limit, Visit&& visit)
{
    ModelReader reader(bytes);
    std::string line;
    while (!reader.eof()) {
        bool delivered = reader.read_line(line, limit);
        visit(delivered ? std::string_view(line) : std::string_view(), reader.eof());
    }
}

} // namespace testing_support
