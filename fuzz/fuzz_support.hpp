// What the fuzz targets share: a check that aborts with its reason, so that libFuzzer keeps the
// input that broke it, the reading of an input into its parts, and a scratch file for the
// readers. The models they check against are the tests' own, in tests/support.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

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

// A file of this process's own under the temporary directory, removed at exit. Made in
// LLVMFuzzerInitialize, so that it outlives every run.
inline std::string scratch_file(std::string_view stem)
{
    static std::string path;
    path = (std::filesystem::temp_directory_path() /
            (std::string(stem) + "-" + std::to_string(::getpid())))
               .string();
    std::atexit([] { std::filesystem::remove(path); });
    return path;
}

inline void write_file(const std::string& path, std::string_view bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr, "the input file can be written");
    require(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fclose(f) == 0,
            "the input file can be written");
}

} // namespace fuzzing
