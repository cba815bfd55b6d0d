// What the fuzz targets share: a check that aborts with its reason, so that libFuzzer keeps the
// input that broke it, and the reading of an input into its parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzzing {

inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size)
    {
    }

    // The next byte, or 0 when the input has run out.
    unsigned char byte()
    {
        if (rest_.empty())
            return 0;
        auto b = static_cast<unsigned char>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }

    // Up to the next `separator`, which is dropped, or all that is left.
    std::string_view part(char separator)
    {
        std::size_t at = rest_.find(separator);
        std::string_view taken = rest_.substr(0, at);
        rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
        return taken;
    }

    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

} // namespace fuzzing
