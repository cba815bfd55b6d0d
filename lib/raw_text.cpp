#include "lib/raw_text.hpp"

#include "lib/byte_scan.hpp"
#include "lib/platform.hpp"

#include <algorithm>
#include <utility>

namespace listtools {

bool RawText::map(int handle, std::size_t size, bool cut_at_ctrl_z)
{
    const char* data = platform::map_for_reading(handle, size);
    if (!data)
        return false;
    platform::guard_mapping(data, size);
    mapped_ = {data, size};
    bytes_ = mapped_;
    if (!cut_at_ctrl_z)
        return true;
    // The search for a Ctrl-Z lets go of what it has looked at, so that a large file is not
    // held whole in memory before the caller touches it.
    constexpr std::size_t step = 2 * 1024 * 1024;
    std::size_t end = 0;
    while (end < size) {
        std::size_t n = std::min(step, size - end);
        if (std::size_t z = find_ctrl_z({data + end, n}); z != std::string_view::npos) {
            end += z;
            break;
        }
        if (size > step)
            platform::release_mapped(data + end, n);
        end += n;
    }
    bytes_ = std::string_view(data, end);
    return true;
}

void RawText::release(std::size_t from, std::size_t to)
{
    to = std::min(to, mapped_.size());
    if (mapped_.data() && from < to)
        platform::release_mapped(mapped_.data() + from, to - from);
}

void RawText::own(std::string bytes)
{
    owned_ = std::move(bytes);
    bytes_ = owned_;
}

RawText::RawText(RawText&& other) noexcept
    : owned_(std::move(other.owned_)), mapped_(std::exchange(other.mapped_, {})),
      bytes_(mapped_.data() ? other.bytes_ : std::string_view(owned_))
{
    other.bytes_ = {};
}

RawText::~RawText()
{
    if (mapped_.data())
        platform::unmap(mapped_.data(), mapped_.size());
}

} // namespace listtools
