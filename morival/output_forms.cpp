#include "morival/output_forms.hpp"

#include "lib/asc_ansi.hpp"
#include "lib/no_drive.hpp"

namespace morival {

namespace {

// The list line as the left part of a pair: no line feed, no drive, then a blank and the
// opening quote of the right part.
std::string list_part(std::string& inString)
{
    if (!inString.empty() && inString.back() == '\n')
        inString.pop_back();
    listtools::no_drive(inString);
    inString += " \"";
    return inString;
}

} // namespace

std::optional<std::string> output_line(const Options& options, ListLine& line)
{
    if (line.i >= static_cast<int>(slot_count))
        return std::nullopt;
    if (!options.beside && !options.namebeside) {
        listtools::no_drive(line.longString);
        if (!options.noANSItoASCII)
            listtools::ANSI_to_ASCII(line.longString);
        return line.longString;
    }
    if (line.i == 0)
        return std::nullopt;
    std::string written = list_part(line.inString);
    if (options.beside) {
        listtools::no_drive(line.longString);
        line.longString.pop_back();
        line.longString += "\"\n";
        if (!options.noANSItoASCII)
            listtools::ANSI_to_ASCII(line.longString);
        return written + line.longString;
    }
    std::string& name = line.longnames[line.i - 1];
    if (!options.noANSItoASCII)
        listtools::ANSI_to_ASCII(name);
    name += "\"\n";
    return written + name;
}

} // namespace morival
