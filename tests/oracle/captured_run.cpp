#include "oracle/captured_run.hpp"

#include "morival/morival.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace oracle {

Outcome captured_run(const std::vector<std::string>& args, const morival::LookupFactory& lookup)
{
    std::filesystem::remove("morival.lst");
    char *out_data = nullptr, *err_data = nullptr;
    std::size_t out_size = 0, err_size = 0;
    std::FILE* out = open_memstream(&out_data, &out_size);
    std::FILE* err = open_memstream(&err_data, &err_size);
    listtools::Console console(out, err, false);
    Outcome o{morival::run(args, console, lookup), "", "", ""};
    std::fclose(out);
    std::fclose(err);
    o.out.assign(out_data, out_size);
    o.err.assign(err_data, err_size);
    std::free(out_data);
    std::free(err_data);
    if (std::ifstream lst{"morival.lst", std::ios::binary})
        o.lst.assign(std::istreambuf_iterator<char>(lst), std::istreambuf_iterator<char>());
    return o;
}

} // namespace oracle
