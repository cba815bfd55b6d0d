// A text-mode list file read from its last line to its first, in blocks from the end, so that
// reversing a list needs no more memory than a block and the longest line.
#pragma once

#include "lib/platform.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace listtools {

class BackwardTextReader {
public:
    static constexpr std::size_t default_block = 256 * 1024;

    // Empty when the file cannot be opened for reading, or is a directory.
    [[nodiscard]] static std::optional<BackwardTextReader> open(const std::string& path,
                                                                std::size_t block = default_block);

    // As open, for a file that must be a regular one: the open never waits, and anything else
    // under the name (a FIFO, a device) is no file that opens either.
    [[nodiscard]] static std::optional<BackwardTextReader>
    open_regular(const std::string& path, std::size_t block = default_block);

    // The whole line before the one delivered last, CRs dropped, with its line feed; the first
    // call delivers the last line of the data, which may have none, and first finds where the
    // data ends (the first Ctrl-Z, or the end of the file). Returns false, leaving `line` as it
    // was, once the first line has been delivered. Throws ReadError.
    bool read_line(std::string& line);

    platform::FileId file_id() const { return platform::file_id(handle_.get()); }

    // Before the first read, for a file known to hold no Ctrl-Z: its data ends where the file
    // does, and no read from the start looks for one. Throws ReadError.
    void take_file_end_as_data_end();

    // The same read, the line left where the reader holds it: `line` stays valid until the next
    // read. Sets `line` empty once the first line has been delivered. Throws ReadError.
    bool next_line(std::string_view& line);

    // The whole lines before those delivered, as they stand (CRs kept): those that start in the
    // block that ends where they do, or the one line that starts before it. Valid until the next
    // read; false, `lines` set empty, once the first line has been delivered. Throws ReadError.
    bool previous_lines(std::string_view& lines);

private:
    BackwardTextReader(platform::FileHandle handle, std::string path, std::size_t block);
    [[nodiscard]] static std::optional<BackwardTextReader>
    from(platform::FileHandle handle, const std::string& path, std::size_t block);
    void find_end_of_data();
    std::uint64_t find_line_start();
    void load_block_ending_at(std::uint64_t end);
    void read_range(std::string& bytes, std::uint64_t from, std::uint64_t to);
    void read_exact(char* into, std::size_t n, std::uint64_t offset);

    platform::FileHandle handle_;
    std::string path_;
    std::vector<char> block_;
    std::uint64_t block_start_ = 0; // file offset of block_[0]
    std::uint64_t block_end_ = 0;
    std::uint64_t line_end_ = 0; // everything before it is not delivered yet
    bool end_found_ = false;
    std::string piece_;
};

} // namespace listtools
