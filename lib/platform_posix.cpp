#include "lib/platform.hpp"

#include "lib/platform_mapping_guard.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace listtools::platform {

namespace {

void remove_fatal_end_files()
{
    fatal_end_files.remove_all([](const char* path) { ::unlink(path); });
}

void on_bus_error(int, siginfo_t* info, void*)
{
    // Any other fault is no failed read: with the default action back, the fault comes again
    // and ends the process as it would have.
    if (!mapping_guard.covers(static_cast<const char*>(info->si_addr))) {
        ::signal(SIGBUS, SIG_DFL);
        return;
    }
    // Threads that read the mapping side by side may fault together: one reports.
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;)
            ::pause();
    write_all(STDERR_FILENO, mapping_guard.message.data(), mapping_guard.message.size());
    remove_fatal_end_files();
    ::_exit(mapping_guard.exit_code);
}

// The signal is blocked while its handler runs; raised again with its default action, it ends
// the process once the handler returns, with the status the signal gives.
void on_ending_signal(int signal_number)
{
    remove_fatal_end_files();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void end_on_signal(int signal_number)
{
    struct sigaction action {
    }, before{};
    ::sigaction(signal_number, nullptr, &before);
    // A signal the caller ignores (a hang-up under nohup) stays ignored.
    if (before.sa_handler == SIG_IGN)
        return;
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
}

void open_closed_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

// A directory only this user can reach, for the locks of results: $XDG_RUNTIME_DIR where it is
// set, else one of the user's own in /tmp. Empty when neither can be trusted.
std::string lock_directory()
{
    uid_t uid = ::getuid();
    auto trusted = [uid](const std::string& dir) {
        struct stat st {};
        return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
               (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && trusted(runtime))
        return runtime;
    std::string own = "/tmp/listtools-" + std::to_string(uid);
    ::mkdir(own.c_str(), 0700);
    return trusted(own) ? own : std::string();
}

std::string hex(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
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
    return fd < 0 ? no_handle : fd;
}

int create_anonymous()
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string dir = tmpdir && *tmpdir ? tmpdir : "/tmp";
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // A file system without unnamed files: a named one, removed at once.
    std::string name = dir + "/listtools-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return no_handle;
    ::unlink(name.c_str());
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

bool is_stream(int handle)
{
    struct stat st {};
    return ::fstat(handle, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

FileId file_id(int handle)
{
    struct stat st {};
    if (::fstat(handle, &st) != 0)
        return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void start_write_back(int handle, std::uint64_t offset, std::uint64_t size)
{
#ifdef SYNC_FILE_RANGE_WRITE
    // Errors here are left to the flush, which reports what the disk did not take.
    ::sync_file_range(handle, static_cast<off_t>(offset), static_cast<off_t>(size),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)handle;
    (void)offset;
    (void)size;
#endif
}

bool flush_to_disk(int handle)
{
    int done;
    do {
        done = ::fsync(handle);
    } while (done != 0 && errno == EINTR);
    // A file that takes no flush (a device) has nothing to hand to the disk.
    return done == 0 || errno == EINVAL;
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
    mapping_guard.release(data);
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

void set_mapped_read_failure(std::string_view message, int exit_code)
{
    mapping_guard.set_failure(message, exit_code);
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

void remove_file(const std::string& path)
{
    ::unlink(path.c_str());
}

bool replace_file(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return false;
    std::size_t slash = to.rfind('/');
    std::string dir = slash == std::string::npos ? "." : to.substr(0, slash + 1);
    FileHandle entry(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entry.get() != no_handle)
        flush_to_disk(entry.get());
    return true;
}

// The file of the lock goes with the run that held it last: a run that finds its lock taken on
// a file already removed locks the file under the name anew.
ResultLock::ResultLock(std::string_view stem) : held_(no_handle)
{
    struct stat here {};
    std::string dir = lock_directory();
    if (dir.empty() || ::stat(".", &here) != 0)
        return;
    std::string path = dir + "/" + std::string(stem) + "-" +
                       hex(static_cast<std::uint64_t>(here.st_dev)) + "-" +
                       hex(static_cast<std::uint64_t>(here.st_ino)) + ".lock";
    while (true) {
        FileHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() == no_handle)
            return;
        while (::flock(file.get(), LOCK_EX) != 0)
            if (errno != EINTR)
                return;
        struct stat locked {
        }, named{};
        if (::fstat(file.get(), &locked) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            path_ = path;
            held_ = file.release();
            remove_at_fatal_end(path_);
            return;
        }
    }
}

ResultLock::~ResultLock()
{
    if (held_ == no_handle)
        return;
    ::unlink(path_.c_str());
    forget_at_fatal_end(path_);
    ::close(static_cast<int>(held_));
}

bool is_terminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

void prepare_process()
{
    open_closed_standard_streams();
    std::signal(SIGXFSZ, SIG_IGN);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        end_on_signal(signal_number);
}

} // namespace listtools::platform
