#include "lib/platform.hpp"

#include "lib/mechanisms.hpp"
#include "lib/platform_mapping_guard.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#if defined(__linux__)
#include <sched.h>
#endif
#include <stdio.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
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
    // The end comes whether or not standard error takes the message.
    static_cast<void>(
        write_all(STDERR_FILENO, mapping_guard.message.data(), mapping_guard.message.size()));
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

// A directory `name` in `parent` that is the user's own and that nobody else can write, reached
// without following a symbolic link: made when it is not there, put right when it is the user's
// own but open to others. no_handle when something else stands there (another user's
// directory, a symbolic link, a file).
int open_own_directory(int parent, const char* name, uid_t uid)
{
    ::mkdirat(parent, name, 0700);
    FileHandle dir(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (dir.get() == no_handle || ::fstat(dir.get(), &st) != 0 || st.st_uid != uid)
        return no_handle;
    if ((st.st_mode & 077) != 0 && ::fchmod(dir.get(), 0700) != 0)
        return no_handle;
    return dir.release();
}

// The home directory of the user's entry in the user database, where only the user (or the
// system) can change what it holds.
int open_home(uid_t uid, std::string& path)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    struct passwd entry {
    }, *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !entry.pw_dir || entry.pw_dir[0] != '/')
        return no_handle;
    FileHandle home(::open(entry.pw_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (home.get() == no_handle || ::fstat(home.get(), &st) != 0 ||
        (st.st_uid != uid && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return no_handle;
    path = entry.pw_dir;
    return home.release();
}

struct LockPlace {
    FileHandle dir;
    std::string path;
};

// Where the user's locks of results lie, found from the user id alone, the same with any
// environment: .listtools-locks in the user's home directory, else /tmp/listtools-UID for a
// user without a home of their own. Neither can be taken first by another user: the home is
// the user's, and /tmp keeps its entries to their owners. Empty when neither is the user's.
LockPlace lock_place()
{
    uid_t uid = ::getuid();
    std::string home_path;
    FileHandle home(open_home(uid, home_path));
    if (home.get() != no_handle) {
        FileHandle dir(open_own_directory(home.get(), ".listtools-locks", uid));
        if (dir.get() != no_handle)
            return {std::move(dir), home_path + "/.listtools-locks"};
    }
    std::string name = "listtools-" + std::to_string(uid);
    FileHandle tmp(::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (tmp.get() == no_handle)
        return {};
    FileHandle dir(open_own_directory(tmp.get(), name.c_str(), uid));
    if (dir.get() == no_handle)
        return {};
    return {std::move(dir), "/tmp/" + name};
}

std::string hex(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

int open_no_directory(const std::string& path, int flags)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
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

volatile std::sig_atomic_t lock_wait_long = 0;

void on_lock_wait_alarm(int)
{
    lock_wait_long = 1;
}

// Waits for the lock of the file; `waiting` is called once the wait has lasted about a second.
bool lock_file(int fd, const std::function<void()>& waiting, bool& told)
{
    struct sigaction alarm_action {
    }, before{};
    alarm_action.sa_handler = on_lock_wait_alarm;
    sigemptyset(&alarm_action.sa_mask);
    // Without SA_RESTART, the alarm ends the wait in flock with EINTR.
    ::sigaction(SIGALRM, &alarm_action, &before);
    lock_wait_long = 0;
    if (!told)
        ::alarm(1);
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        if (lock_wait_long && !told) {
            told = true;
            waiting();
        }
    }
    ::alarm(0);
    ::sigaction(SIGALRM, &before, nullptr);
    return locked == 0;
}

} // namespace

int open_for_reading(const std::string& path)
{
    return open_no_directory(path, 0);
}

int open_without_waiting(const std::string& path)
{
    return open_no_directory(path, O_NONBLOCK | O_NOCTTY);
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

FileId file_id_of(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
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
    if (!mechanisms::large_pages)
        return;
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

unsigned affinity_cores()
{
#if defined(__linux__)
    // A process pinned to some cores sees them all in hardware_concurrency.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string cpu_max_text()
{
    // The cgroup a container runs in is mounted as the root of its cgroup file system.
    FileHandle file(::open("/sys/fs/cgroup/cpu.max", O_RDONLY | O_CLOEXEC));
    if (file.get() == no_handle)
        return {};
    char text[64];
    ssize_t got = ::read(file.get(), text, sizeof text);
    return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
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

Replaced replace_file(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return Replaced::not_replaced;
    std::size_t slash = to.rfind('/');
    std::string dir = slash == std::string::npos ? "." : to.substr(0, slash + 1);
    FileHandle entry(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entry.get() != no_handle && !flush_to_disk(entry.get()))
        return Replaced::not_on_disk;
    return Replaced::done;
}

// The file of the lock goes with the run that held it last: a run that finds its lock taken on
// a file already removed locks the file under the name anew. The name holds the identity of
// the current directory, so that every path that reaches it (a symbolic link, a bind mount,
// another mount namespace) comes to the same lock.
ResultLock::ResultLock(std::string_view stem, const std::function<void()>& waiting)
    : held_(no_handle)
{
    struct stat here {};
    if (::stat(".", &here) != 0)
        return;
    LockPlace place = lock_place();
    if (place.dir.get() == no_handle)
        return;
    std::string name = std::string(stem) + "-" + hex(static_cast<std::uint64_t>(here.st_dev)) +
                       "-" + hex(static_cast<std::uint64_t>(here.st_ino)) + ".lock";
    bool told = false;
    while (true) {
        FileHandle file(::openat(place.dir.get(), name.c_str(),
                                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        struct stat locked {
        }, named{};
        if (file.get() == no_handle || ::fstat(file.get(), &locked) != 0 ||
            !S_ISREG(locked.st_mode) || !lock_file(file.get(), waiting, told))
            return;
        if (::fstatat(place.dir.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            path_ = place.path + "/" + name;
            remove_at_fatal_end(path_);
            held_ = file.release();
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

bool ResultLock::held() const
{
    return held_ != no_handle;
}

bool is_terminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

void prepare_process()
{
    open_closed_standard_streams();
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGXCPU})
        end_on_signal(signal_number);
}

} // namespace listtools::platform
