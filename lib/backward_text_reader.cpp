#include "lib/backward_text_reader.hpp"

#include "lib/platform.hpp"
#include "lib/text_stream.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace listtools {

namespace {

constexpr char ctrl_z = '\x1A';

} // namespace

std::optional<BackwardTextReader> BackwardTextReader::open(const std::string& path,
                                                           std::size_t block)
{
    platform::FileHandle handle(platform::open_for_reading(path));
    if (handle.get() == platform::no_handle)
        return std::nullopt;
    BackwardTextReader reader(std::move(handle), path, block);
    reader.find_end_of_data();
    return std::optional<BackwardTextReader>(std::move(reader));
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
        if (const void* z = std::memchr(block_.data(), ctrl_z, n)) {
            end += static_cast<std::size_t>(static_cast<const char*>(z) - block_.data());
            break;
        }
        end += n;
    }
    line_end_ = block_start_ = block_end_ = end;
}

bool BackwardTextReader::read_line(std::string& line)
{
    while (line_end_ > 0) {
        std::uint64_t start = find_line_start();
        if (start >= block_start_ && line_end_ <= block_end_)
            piece_.assign(block_.data() + (start - block_start_), line_end_ - start);
        else
            read_range(piece_, start, line_end_);
        line_end_ = start;
        std::erase(piece_, '\r');
        // CRs behind the last line feed make no line of their own.
        if (!piece_.empty()) {
            line.swap(piece_);
            return true;
        }
    }
    return false;
}

// Leaves the block holding the start of the line that ends at line_end_.
std::uint64_t BackwardTextReader::find_line_start()
{
    if (block_start_ >= line_end_)
        load_block_ending_at(line_end_);
    // The line's own last byte is its line feed, or the last byte of the data.
    std::uint64_t search_end = line_end_ - 1;
    while (true) {
        std::string_view searched(block_.data(), search_end - block_start_);
        if (std::size_t lf = searched.rfind('\n'); lf != std::string_view::npos)
            return block_start_ + lf + 1;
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
