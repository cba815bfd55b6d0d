// morival with the plain line-by-line scan, for measuring the indexed lookup against.
#include "morival/morival.hpp"
#include "oracle/literal_scan.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    listtools::Console console = listtools::Console::standard();
    return morival::run(args, console, morival::literal_scan, morival::every_core);
}
