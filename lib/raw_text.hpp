// The bytes of a whole file for a caller that applies the line rules itself: mapped into memory
// where the platform allows, else read in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace listtools {

class RawText {
public:
    RawText() = default;
    RawText(RawText&& other) noexcept;
    RawText& operator=(RawText&&) = delete;
    RawText(const RawText&) = delete;
    RawText& operator=(const RawText&) = delete;
    ~RawText();

    std::string_view bytes() const { return bytes_; }

    // Lets the system take the mapped bytes [from, to) out of the process's memory until they
    // are touched again; bytes that were read in stay. `from` is a multiple of 64 KiB. (A large
    // file that the reader cuts at its Ctrl-Z is let go already as the search passes it.)
    void release(std::size_t from, std::size_t to);

private:
    friend class TextReader;
    [[nodiscard]] bool map(int handle, std::size_t size, bool cut_at_ctrl_z);
    void own(std::string bytes);

    std::string owned_;
    std::string_view mapped_;
    std::string_view bytes_;
};

} // namespace listtools
