// argtest on any parameter: no double quote survives; a parameter without one is copied whole,
// however long; one with a double quote keeps what stands before the first and ends in one
// backslash instead. The echo of the copy shows it whole, with its length.
#include "fuzz/fuzz_support.hpp"
#include "vestruma/command_line.hpp"
#include "vestruma/messages.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using fuzzing::require;
    const std::string_view arg(reinterpret_cast<const char*>(data), size);
    std::string repaired = "held";
    vestruma::argtest(repaired, arg);
    require(repaired.find('"') == std::string::npos, "no double quote survives");
    std::size_t quote = arg.find('"');
    if (quote == std::string_view::npos) {
        require(repaired == arg, "a parameter without a double quote is copied whole");
    } else {
        require(repaired.size() == quote + 1 && repaired.ends_with('\\') &&
                    arg.starts_with(std::string_view(repaired).substr(0, quote)),
                "the text before the first double quote, then a backslash");
    }
    std::string echo = vestruma::parameter_echo(1, repaired);
    std::string length = std::to_string(repaired.size());
    require(echo.ends_with("):  " + repaired + "\n"), "the echo shows the copy whole");
    require(echo.find("(length:" + std::string(length.size() < 3 ? 3 - length.size() : 0, ' ') +
                      length + ")") != std::string::npos,
            "the echo shows the copy's length, right-aligned in three places");
    return 0;
}
