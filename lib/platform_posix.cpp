#include "lib/platform.hpp"

#include "lib/platform_mapping_guard.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace listtools::platform {

namespace {

// Read by the signal handler, which makes only async-signal-safe calls.
MappingGuard guard;

// The file create_fresh made last, until it is renamed or removed.
char fresh_file[4096];
std::atomic<bool> fresh_file_known{false};

void note_fresh_file(const std::string& path)
{
    fresh_file_known = false;
    if (path.size() >= sizeof fresh_file)
        return;
    std::memcpy(fresh_file, path.c_str(), path.size() + 1);
    fresh_file_known = true;
}

void forget_fresh_file(const std::string& path)
{
    if (fresh_file_known && path == fresh_file)
        fresh_file_known = false;
}

void on_bus_error(int, siginfo_t* info, void*)
{
    // Any other fault is no failed read: the handler is reset by now, so the fault comes again
    // and ends the process as it would have.
    if (!guard.covers(static_cast<const char*>(info->si_addr)))
        return;
    write_all(STDERR_FILENO, guard.message.data(), guard.message.size());
    if (fresh_file_known)
        ::unlink(fresh_file);
    ::_exit(guard.exit_code);
}

} // namespace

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
    if (fd < 0)
        return no_handle;
    note_fresh_file(path);
    return fd;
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
    guard.release(data);
    ::munmap(const_cast<char*>(data), size);
}

void prefer_large_pages(void* data, std::size_t size)
{
#if defined(MADV_HUGEPAGE)
    // Only whole pages can be advised.
    auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto begin = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t end = begin + size;
    begin = (begin + page - 1) / page * page;
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void release_mapped(const char* data, std::size_t size)
{
    ::madvise(const_cast<char*>(data), size, MADV_DONTNEED);
}

void guard_mapping(const char* data, std::size_t size, std::string_view message, int exit_code)
{
    guard.set(data, size, message, exit_code);
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

void remove_file(const std::string& path)
{
    forget_fresh_file(path);
    ::unlink(path.c_str());
}

bool rename_no_replace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        forget_fresh_file(from);
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a new hard link fails when the name exists.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    remove_file(from);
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
