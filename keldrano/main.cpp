/*
 * Hands the arguments, without the program name, to run() and returns its exit code.
 */
#include "keldrano/keldrano.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    listtools::Console console = listtools::Console::standard();
    return keldrano::run(args, console);
}
