#include "morival/output_forms.hpp"

#include "lib/asc_ansi.hpp"
#include "lib/no_drive.hpp"

namespace morival {

namespace {

// The list line as the left part of a pair: no line feed, no drive, then a blank and the
// opening quote of the right part.
std::string list_part(std::string& list_line)
{
    if (!list_line.empty() && list_line.back() == '\n')
        list_line.pop_back();
    listtools::no_drive(list_line);
    list_line += " \"";
    return list_line;
}

} // namespace

std::optional<std::string> output_line(const Options& options, ListLine& line)
{
    if (line.looked_up >= static_cast<int>(slot_count))
        return std::nullopt;
    if (!options.beside && !options.namebeside) {
        listtools::no_drive(line.long_path);
        if (!options.noANSItoASCII)
            listtools::ANSI_to_ASCII(line.long_path);
        return line.long_path;
    }
    if (line.looked_up == 0)
        return std::nullopt;
    std::string written = list_part(line.text);
    if (options.beside) {
        listtools::no_drive(line.long_path);
        line.long_path.pop_back();
        line.long_path += "\"\n";
        if (!options.noANSItoASCII)
            listtools::ANSI_to_ASCII(line.long_path);
        return written + line.long_path;
    }
    std::string& name = line.longnames[line.looked_up - 1];
    if (!options.noANSItoASCII)
        listtools::ANSI_to_ASCII(name);
    name += "\"\n";
    return written + name;
}

} // namespace morival
