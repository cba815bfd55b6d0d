#include "lib/platform.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace listtools::platform {

int open_for_reading(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return no_handle;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return no_handle;
    }
    return fd;
}

int create_fresh(const std::string& path)
{
    ::unlink(path.c_str());
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? no_handle : fd;
}

std::int64_t read_some(int handle, char* buffer, std::size_t n)
{
    ssize_t got;
    do {
        got = ::read(handle, buffer, n);
    } while (got < 0 && errno == EINTR);
    return got;
}

std::int64_t read_at(int handle, char* buffer, std::size_t n, std::uint64_t offset)
{
    ssize_t got;
    do {
        got = ::pread(handle, buffer, n, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

bool write_all(int handle, const char* data, std::size_t n)
{
    while (n > 0) {
        ssize_t put = ::write(handle, data, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

bool seek_to_start(int handle)
{
    return ::lseek(handle, 0, SEEK_SET) == 0;
}

std::int64_t file_size(int handle)
{
    struct stat st {};
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

bool close_handle(int handle)
{
    return ::close(handle) == 0;
}

const char* map_for_reading(int handle, std::size_t size)
{
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, handle, 0);
    if (data == MAP_FAILED)
        return nullptr;
    ::madvise(data, size, MADV_WILLNEED);
    return static_cast<const char*>(data);
}

void unmap(const char* data, std::size_t size)
{
    ::munmap(const_cast<char*>(data), size);
}

void remove_file(const std::string& path)
{
    ::unlink(path.c_str());
}

bool rename_no_replace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a new hard link fails when the name exists.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

bool is_terminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

void prepare_process()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace listtools::platform
