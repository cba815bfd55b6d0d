// A console whose two streams are kept in memory, for running a tool's function inside the test
// and reading back what it printed. Header-only: the fuzz build shares it.
#pragma once

#include "lib/console.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace testing_support {

class MemoryStream {
public:
    MemoryStream() : file_(::open_memstream(&data_, &size_))
    {
        if (file_ == nullptr)
            throw std::runtime_error("open_memstream failed");
    }
    ~MemoryStream()
    {
        std::fclose(file_);
        std::free(data_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* file() const { return file_; }

    // Everything written so far.
    std::string text()
    {
        std::fflush(file_);
        return {data_, size_};
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

class CapturedConsole {
public:
    listtools::Console& console() { return console_; }
    std::string out() { return out_.text(); }
    std::string err() { return err_.text(); }

private:
    MemoryStream out_;
    MemoryStream err_;
    listtools::Console console_{out_.file(), err_.file(), false};
};

} // namespace testing_support
