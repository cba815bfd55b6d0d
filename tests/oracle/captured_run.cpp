/*
 * Runs morival inside the test process with its streams kept in memory and gathers what it leaves
 * into one comparable value.
 */
#include "oracle/captured_run.hpp"

#include "morival/morival.hpp"
#include "support/captured_console.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace oracle {

Outcome captured_run(const std::vector<std::string>& args, const morival::LookupFactory& lookup)
{
    std::filesystem::remove("morival.lst");
    testing_support::CapturedConsole console;
    // Braced initializers are evaluated left to right, so the run is over before out() and err()
    // are read.
    Outcome o{morival::run(args, console.console(), lookup, morival::every_core), console.out(),
              console.err(), ""};
    if (std::ifstream lst{"morival.lst", std::ios::binary})
        o.lst.assign(std::istreambuf_iterator<char>(lst), std::istreambuf_iterator<char>());
    return o;
}

} // namespace oracle
