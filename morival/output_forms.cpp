#include "morival/output_forms.hpp"

#include "lib/asc_ansi.hpp"
#include "lib/no_drive.hpp"

namespace morival {

namespace {

// The list line as the left part of a pair: no line feed, no drive, then a blank and the
// opening quote of the right part.
void list_part(std::string& list_line, std::string& written)
{
    if (!list_line.empty() && list_line.back() == '\n')
        list_line.pop_back();
    listtools::no_drive(list_line);
    list_line += " \"";
    written.assign(list_line);
}

// Long names into the code page the output wants, from the one the listing gave them in.
void convert_long_names(const Options& options, std::string& text)
{
    switch (options.long_names) {
    case LongNamePage::windows_1252:
        if (!options.noANSItoASCII)
            listtools::ANSI_to_ASCII(text);
        return;
    case LongNamePage::code_page_850:
        if (options.noANSItoASCII)
            listtools::ASCII_to_ANSI(text);
        return;
    case LongNamePage::as_wanted:
        return;
    }
}

} // namespace

bool output_line(const Options& options, ListLine& line, std::string& written)
{
    if (line.looked_up >= static_cast<int>(slot_count))
        return false;
    if (!options.beside && !options.namebeside) {
        listtools::no_drive(line.long_path);
        convert_long_names(options, line.long_path);
        written.assign(line.long_path);
        return true;
    }
    if (line.looked_up == 0)
        return false;
    list_part(line.text, written);
    if (options.beside) {
        listtools::no_drive(line.long_path);
        line.long_path.pop_back();
        line.long_path += "\"\n";
        convert_long_names(options, line.long_path);
        written += line.long_path;
        return true;
    }
    std::string& name = line.longnames[line.looked_up - 1];
    convert_long_names(options, name);
    name += "\"\n";
    written += name;
    return true;
}

} // namespace morival
