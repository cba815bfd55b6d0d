#include "lib/backward_text_reader.hpp"

#include "lib/byte_scan.hpp"
#include "lib/platform.hpp"
#include "lib/text_reader.hpp"
#include "lib/text_rules.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace listtools {

namespace {

// The line at `line` without its CRs, moved together where it lies. Mostly its only CR stands
// before its line feed, which then takes the CR's place.
std::string_view drop_crs_in_place(char* line, std::size_t n)
{
    bool crlf = n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n';
    if (crlf && !std::memchr(line, '\r', n - 2)) {
        line[n - 2] = '\n';
        return {line, n - 1};
    }
    char* stop = std::remove(line, line + n, '\r');
    return {line, static_cast<std::size_t>(stop - line)};
}

} // namespace

std::optional<BackwardTextReader> BackwardTextReader::open(const std::string& path,
                                                           std::size_t block)
{
    return from(platform::FileHandle(platform::open_for_reading(path)), path, block);
}

std::optional<BackwardTextReader> BackwardTextReader::open_regular(const std::string& path,
                                                                   std::size_t block)
{
    platform::FileHandle handle(platform::open_without_waiting(path));
    if (handle.get() != platform::no_handle && platform::file_size(handle.get()) < 0)
        return std::nullopt;
    return from(std::move(handle), path, block);
}

std::optional<BackwardTextReader>
BackwardTextReader::from(platform::FileHandle handle, const std::string& path, std::size_t block)
{
    if (handle.get() == platform::no_handle)
        return std::nullopt;
    return BackwardTextReader(std::move(handle), path, block);
}

BackwardTextReader::BackwardTextReader(platform::FileHandle handle, std::string path,
                                       std::size_t block)
    : handle_(std::move(handle)), path_(std::move(path)), block_(std::max<std::size_t>(block, 1))
{
}

// The data ends at the first Ctrl-Z, which only a read from the start can find.
void BackwardTextReader::find_end_of_data()
{
    std::uint64_t end = 0;
    while (true) {
        std::int64_t got = platform::read_some(handle_.get(), block_.data(), block_.size());
        if (got < 0)
            throw ReadError{path_};
        if (got == 0)
            break;
        auto n = static_cast<std::size_t>(got);
        if (std::size_t z = find_ctrl_z({block_.data(), n}); z != std::string_view::npos) {
            end += z;
            break;
        }
        end += n;
    }
    line_end_ = block_start_ = block_end_ = end;
    end_found_ = true;
}

void BackwardTextReader::take_file_end_as_data_end()
{
    std::int64_t size = platform::file_size(handle_.get());
    if (size < 0)
        throw ReadError{path_};
    line_end_ = block_start_ = block_end_ = static_cast<std::uint64_t>(size);
    end_found_ = true;
}

bool BackwardTextReader::read_line(std::string& line)
{
    std::string_view got;
    if (!next_line(got))
        return false;
    move_read_into_line(line, got, piece_);
    return true;
}

bool BackwardTextReader::next_line(std::string_view& line)
{
    if (!end_found_)
        find_end_of_data();
    while (line_end_ > 0) {
        std::uint64_t start = find_line_start();
        std::uint64_t end = line_end_;
        line_end_ = start;
        std::string_view got;
        if (start >= block_start_ && end <= block_end_) {
            // The line's CRs are dropped where it lies: what it leaves free at its end is never
            // looked at again.
            char* begin = block_.data() + (start - block_start_);
            got = drop_crs_in_place(begin, static_cast<std::size_t>(end - start));
        } else {
            read_range(piece_, start, end);
            std::erase(piece_, '\r');
            got = piece_;
        }
        // CRs behind the last line feed make no line of their own.
        if (!got.empty()) {
            line = got;
            return true;
        }
    }
    line = {};
    return false;
}

bool BackwardTextReader::previous_lines(std::string_view& lines)
{
    if (!end_found_)
        find_end_of_data();
    lines = {};
    if (line_end_ == 0)
        return false;
    const std::uint64_t end = line_end_;
    load_block_ending_at(end);
    const auto size = static_cast<std::size_t>(end - block_start_);
    if (block_start_ == 0) {
        line_end_ = 0;
        lines = {block_.data(), size};
        return true;
    }
    // The block's first line starts before it, unless a line feed ends the one before; the last
    // byte is the last line's own.
    if (const void* lf = std::memchr(block_.data(), '\n', size - 1)) {
        const auto from =
            static_cast<std::size_t>(static_cast<const char*>(lf) - block_.data()) + 1;
        line_end_ = block_start_ + from;
        lines = {block_.data() + from, size - from};
        return true;
    }
    const std::uint64_t start = find_line_start();
    read_range(piece_, start, end);
    line_end_ = start;
    lines = piece_;
    return true;
}

// Leaves the block holding the start of the line that ends at line_end_.
std::uint64_t BackwardTextReader::find_line_start()
{
    if (block_start_ >= line_end_)
        load_block_ending_at(line_end_);
    // The line's own last byte is its line feed, or the last byte of the data.
    std::uint64_t search_end = line_end_ - 1;
    while (true) {
        auto searched = static_cast<std::size_t>(search_end - block_start_);
        if (const char* lf = find_last_lf(block_.data(), searched))
            return block_start_ + static_cast<std::uint64_t>(lf - block_.data()) + 1;
        if (block_start_ == 0)
            return 0;
        search_end = block_start_;
        load_block_ending_at(search_end);
    }
}

void BackwardTextReader::load_block_ending_at(std::uint64_t end)
{
    block_start_ = end > block_.size() ? end - block_.size() : 0;
    block_end_ = end;
    read_exact(block_.data(), static_cast<std::size_t>(end - block_start_), block_start_);
}

void BackwardTextReader::read_range(std::string& bytes, std::uint64_t from, std::uint64_t to)
{
    bytes.resize(static_cast<std::size_t>(to - from));
    read_exact(bytes.data(), bytes.size(), from);
}

void BackwardTextReader::read_exact(char* into, std::size_t n, std::uint64_t offset)
{
    std::size_t have = 0;
    while (have < n) {
        std::int64_t got = platform::read_at(handle_.get(), into + have, n - have, offset + have);
        if (got <= 0)
            throw ReadError{path_};
        have += static_cast<std::size_t>(got);
    }
}

} // namespace listtools
