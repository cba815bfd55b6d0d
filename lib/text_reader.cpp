#include "lib/text_reader.hpp"

#include "lib/byte_scan.hpp"
#include "lib/platform.hpp"
#include "lib/text_rules.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace listtools {

namespace {

// Text mode ends the data at the first Ctrl-Z; returns where the data ends and whether it did.
std::pair<char*, bool> cut_at_ctrl_z(char* begin, char* end)
{
    std::size_t z = find_ctrl_z({begin, static_cast<std::size_t>(end - begin)});
    return z != std::string_view::npos ? std::pair{begin + z, true} : std::pair{end, false};
}

} // namespace

std::optional<TextReader> TextReader::open(const std::string& path)
{
    platform::FileHandle handle(platform::open_for_reading(path));
    if (handle.get() == platform::no_handle)
        return std::nullopt;
    return TextReader(std::move(handle), path);
}

std::optional<TextReader> TextReader::open_regular(const std::string& path)
{
    platform::FileHandle handle(platform::open_without_waiting(path));
    if (handle.get() == platform::no_handle || platform::file_size(handle.get()) < 0)
        return std::nullopt;
    return TextReader(std::move(handle), path);
}

TextReader::TextReader(platform::FileHandle handle, std::string path)
    : handle_(std::move(handle)), path_(std::move(path)),
      buffer_(std::make_unique_for_overwrite<char[]>(read_block))
{
    std::int64_t size = platform::file_size(handle_.get());
    size_at_open_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

TextReader::TextReader(TextReader&&) noexcept = default;
TextReader& TextReader::operator=(TextReader&&) noexcept = default;
TextReader::~TextReader() = default;

void TextReader::copy_unless_regular()
{
    if (platform::file_size(handle_.get()) >= 0)
        return;
    platform::FileHandle copy(platform::create_anonymous());
    if (copy.get() == platform::no_handle)
        throw CopyError{path_};
    while (true) {
        std::int64_t got = platform::read_some(handle_.get(), buffer_.get(), read_block);
        if (got < 0)
            throw ReadError{path_};
        if (got == 0)
            break;
        if (!platform::write_all(copy.get(), buffer_.get(), static_cast<std::size_t>(got)))
            throw CopyError{path_};
    }
    if (!platform::seek_to_start(copy.get()))
        throw ReadError{path_};
    handle_ = std::move(copy);
    std::int64_t size = platform::file_size(handle_.get());
    size_at_open_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// Refills the buffer with the next block of raw bytes, cut at a Ctrl-Z.
// Returns false once the data has ended.
bool TextReader::fill()
{
    while (!data_ended_) {
        std::int64_t got = platform::read_some(handle_.get(), buffer_.get(), read_block);
        if (got < 0)
            throw ReadError{path_};
        if (got == 0) {
            data_ended_ = true;
            break;
        }
        char* begin = buffer_.get();
        auto [end, ended] = cut_at_ctrl_z(begin, begin + got);
        data_ended_ = ended;
        pos_ = 0;
        end_ = static_cast<std::size_t>(end - begin);
        if (end_ > 0)
            return true;
    }
    pos_ = end_ = 0;
    return false;
}

bool TextReader::read_line(std::string& line, std::size_t limit)
{
    std::string_view got;
    if (!next_line(got, limit))
        return false;
    move_read_into_line(line, got, piece_);
    return true;
}

bool TextReader::next_line(std::string_view& line, std::size_t limit)
{
    // Mostly a line lies whole in the buffer and ends in LF or CR LF: one scan finds its end,
    // and a CR before the LF is overwritten by it, so that the line is one stretch of bytes.
    if (pos_ < end_) {
        char* begin = buffer_.get() + pos_;
        std::size_t window = std::min(end_ - pos_, limit);
        const char* hit = find_lf_or_cr(begin, window);
        auto at = static_cast<std::size_t>(hit - begin);
        if (at < window && *hit == '\n') {
            line = {begin, at + 1};
            pos_ += at + 1;
            return true;
        }
        if (at < window && pos_ + at + 1 < end_ && begin[at + 1] == '\n') {
            begin[at] = '\n';
            line = {begin, at + 1};
            pos_ += at + 2;
            return true;
        }
    }
    if (!read_piece(limit)) {
        line = {};
        return false;
    }
    line = piece_;
    return true;
}

CrLfLines TextReader::take_crlf_lines(std::size_t most)
{
    if (pos_ == end_ && !fill())
        return {};
    // A block holds at most one line end in two bytes.
    if (!line_ends_)
        line_ends_ = std::make_unique_for_overwrite<std::uint32_t[]>(read_block / 2 + 4);
    std::size_t count = 0;
    std::size_t n = crlf_lines_prefix(buffer_.get() + pos_, end_ - pos_, line_ends_.get(), count,
                                      most, read_limit);
    CrLfLines taken{{buffer_.get() + pos_, n}, {line_ends_.get(), count}};
    pos_ += n;
    return taken;
}

// The read in full: a line that runs over the end of the buffer, or holds a CR inside.
bool TextReader::read_piece(std::size_t limit)
{
    piece_.clear();
    std::size_t chars = 0;
    while (true) {
        if (pos_ == end_ && !fill()) {
            eof_ = true;
            break;
        }
        Cut cut = cut_line(buffer_.get(), pos_, end_, limit - chars);
        append_without_crs(piece_, buffer_.get(), pos_, cut.end);
        chars += cut.chars;
        pos_ = cut.end;
        if (cut.complete)
            break;
    }
    return !piece_.empty();
}

RawText TextReader::raw_text(CtrlZ cut)
{
    rewind();
    RawText text;
    if (size_at_open_ > 0 && text.map(handle_.get(), static_cast<std::size_t>(size_at_open_),
                                      cut == CtrlZ::cut_by_reader)) {
        eof_ = true;
        return text;
    }
    std::string bytes;
    while (fill()) {
        bytes.append(buffer_.get(), end_);
        pos_ = end_;
    }
    eof_ = true;
    text.own(std::move(bytes));
    return text;
}

void TextReader::rewind()
{
    if (!platform::seek_to_start(handle_.get()))
        throw ReadError{path_};
    pos_ = end_ = 0;
    data_ended_ = false;
    eof_ = false;
}

} // namespace listtools
