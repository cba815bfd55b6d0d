// Preloaded into a tool (LD_PRELOAD) to make one named file fail as a bad disk would. It wraps
// the calls the platform layer makes and passes every other call straight to the kernel.
//
//   FAULT_FILE       the file that fails, as named from the tool's current directory
//   FAULT_BAD_FROM   reads of the bytes from this offset on fail with EIO; a read that reaches
//                    them first delivers the bytes before them
//   FAULT_BAD_TO     where the bad bytes end (the end of the file when not given)
//   FAULT_BAD_CALL   "read" or "pread": only that call fails (both when not given)
//   FAULT_MAP        "fail": mapping the file fails; "cut": the file is cut to zero length right
//                    after it is mapped; "cut-at-write": it is cut at the first write to another
//                    file after it is mapped, that is once the tool has written part of a result
//
// It also holds a run at a chosen point, for a test to act while the run stands still there:
//
//   FAULT_HOLD       "open": before the first open of FAULT_HOLD_FILE; "write": at the first
//                    write to it; "rename": before it is renamed; "check": before its name is
//                    first looked at without following a link (the check of a temporary list,
//                    just before it is put in place)
//   FAULT_HELD       a FIFO: the held run writes one byte to it, then waits for one from
//   FAULT_GO         a FIFO
//   FAULT_LOCK_WAITS a FIFO the test holds open: a run that finds its lock held writes one byte
//                    to it, then waits
//   FAULT_LOCK_NOTICE     set beside FAULT_LOCK_WAITS: the run's alarm that tells it it has
//                    waited about a second rings; without it, a run that waits never hears it,
//                    so what it prints does not hang on how long the test keeps it waiting
//   FAULT_MEMORY_HEADROOM  the address space may grow by only this many bytes after start-up
//   FAULT_DIR_FLUSH  "eio" or "einval": a flush of a directory fails with that error
//   FAULT_THREADS    "N:eagain" or "N:bad_alloc": from the N-th thread start on, each fails as
//                    a system without threads (EAGAIN) or without memory for one would
//
// For the benchmarks: FAULT_NO_LOCK_NO_FLUSH makes every lock and every flush to the disk
// succeed at once, so a run without them can be timed beside one with them. The write-back that
// a tool starts as it writes (sync_file_range without waiting) still runs: skipped, it would
// only move to the rename, where ext4 starts it for a file that replaces another.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <system_error>
#include <unistd.h>

namespace {

const char* setting(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

bool is_fault_file(int fd)
{
    const char* name = setting("FAULT_FILE");
    struct stat named {
    }, opened{};
    return name && fd >= 0 && ::stat(name, &named) == 0 && ::fstat(fd, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

bool map_mode(const char* mode)
{
    const char* value = setting("FAULT_MAP");
    return value && std::strcmp(value, mode) == 0;
}

void cut_fault_file()
{
    ::truncate(setting("FAULT_FILE"), 0);
}

bool cut_pending = false;

// How many of the n bytes at `offset` a read may deliver; -1 when it must fail.
long readable(const char* call, long offset, size_t n)
{
    const char* from = setting("FAULT_BAD_FROM");
    const char* only = setting("FAULT_BAD_CALL");
    if (!from || (only && std::strcmp(only, call) != 0))
        return static_cast<long>(n);
    long bad_from = std::atol(from);
    const char* to = setting("FAULT_BAD_TO");
    long bad_to = to ? std::atol(to) : -1;
    if (offset + static_cast<long>(n) <= bad_from || (bad_to >= 0 && offset >= bad_to))
        return static_cast<long>(n);
    if (offset >= bad_from)
        return -1;
    return bad_from - offset;
}

void send_byte(const char* fifo, int flags = 0)
{
    int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, fifo, O_WRONLY | O_CLOEXEC | flags));
    if (fd < 0)
        return;
    ::syscall(SYS_write, fd, "!", 1);
    ::close(fd);
}

bool holding_at(const char* point)
{
    const char* value = setting("FAULT_HOLD");
    return value && std::strcmp(value, point) == 0 && setting("FAULT_HOLD_FILE");
}

bool held = false;

void hold()
{
    held = true;
    send_byte(setting("FAULT_HELD"));
    int fd = static_cast<int>(
        ::syscall(SYS_openat, AT_FDCWD, setting("FAULT_GO"), O_RDONLY | O_CLOEXEC));
    char byte;
    if (fd >= 0) {
        ::syscall(SYS_read, fd, &byte, 1);
        ::close(fd);
    }
}

bool is_hold_file(int fd)
{
    struct stat named {
    }, opened{};
    return ::stat(setting("FAULT_HOLD_FILE"), &named) == 0 && ::fstat(fd, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

__attribute__((constructor)) void limit_memory()
{
    const char* headroom = setting("FAULT_MEMORY_HEADROOM");
    std::FILE* statm = headroom ? std::fopen("/proc/self/statm", "r") : nullptr;
    if (!statm)
        return;
    unsigned long pages = 0;
    if (std::fscanf(statm, "%lu", &pages) == 1) {
        rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                       static_cast<rlim_t>(std::atol(headroom));
        struct rlimit address_space = {limit, limit};
        ::setrlimit(RLIMIT_AS, &address_space);
    }
    std::fclose(statm);
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list rest;
        va_start(rest, flags);
        mode = static_cast<mode_t>(va_arg(rest, int));
        va_end(rest);
    }
    if (!held && holding_at("open") && std::strcmp(path, setting("FAULT_HOLD_FILE")) == 0)
        hold();
    return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int fsync(int fd)
{
    if (setting("FAULT_NO_LOCK_NO_FLUSH"))
        return 0;
    struct stat st {};
    if (const char* dir_flush = setting("FAULT_DIR_FLUSH");
        dir_flush && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = std::strcmp(dir_flush, "einval") == 0 ? EINVAL : EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

int lstat(const char* path, struct stat* st) noexcept
{
    if (!held && holding_at("check") && std::strcmp(path, setting("FAULT_HOLD_FILE")) == 0)
        hold();
    return static_cast<int>(::syscall(SYS_newfstatat, AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW));
}

int rename(const char* from, const char* to)
{
    if (!held && holding_at("rename") && std::strcmp(from, setting("FAULT_HOLD_FILE")) == 0)
        hold();
    return static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

int flock(int fd, int operation)
{
    if (setting("FAULT_NO_LOCK_NO_FLUSH"))
        return 0;
    const char* waits = setting("FAULT_LOCK_WAITS");
    if (waits && !(operation & LOCK_NB)) {
        if (::syscall(SYS_flock, fd, operation | LOCK_NB) == 0)
            return 0;
        // The test keeps the FIFO open: the word waits there until it is read, and a run that
        // waits a second time (its lock file removed by the run before) does not stop on it.
        if (errno == EWOULDBLOCK)
            send_byte(waits, O_NONBLOCK);
    }
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

unsigned alarm(unsigned seconds) noexcept
{
    if (setting("FAULT_LOCK_WAITS") && !setting("FAULT_LOCK_NOTICE"))
        return 0;
    struct itimerval timer = {{0, 0}, {static_cast<time_t>(seconds), 0}}, before{};
    ::setitimer(ITIMER_REAL, &timer, &before);
    return static_cast<unsigned>(before.it_value.tv_sec);
}

// std::thread's start (libstdc++'s std::thread::_M_start_thread): its state, handed over by
// reference as the ABI passes a unique_ptr, stays the caller's to destroy when this throws.
void _ZNSt6thread15_M_start_threadESt10unique_ptrINS_6_StateESt14default_deleteIS1_EEPFvvE(
    void* self, void* state, void (*depend)())
{
    using Start = void (*)(void*, void*, void (*)());
    static const auto start = reinterpret_cast<Start>(::dlsym(
        RTLD_NEXT,
        "_ZNSt6thread15_M_start_threadESt10unique_ptrINS_6_StateESt14default_deleteIS1_EEPFvvE"));
    static std::atomic<long> started{0};
    if (const char* threads = setting("FAULT_THREADS")) {
        const char* how = std::strchr(threads, ':');
        if (how && ++started >= std::atol(threads)) {
            if (std::strcmp(how + 1, "bad_alloc") == 0)
                throw std::bad_alloc();
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
    }
    start(self, state, depend);
}

ssize_t read(int fd, void* buffer, size_t n)
{
    if (is_fault_file(fd)) {
        long allowed = readable("read", ::lseek(fd, 0, SEEK_CUR), n);
        if (allowed < 0) {
            errno = EIO;
            return -1;
        }
        n = static_cast<size_t>(allowed);
    }
    return ::syscall(SYS_read, fd, buffer, n);
}

ssize_t pread(int fd, void* buffer, size_t n, off_t offset)
{
    if (is_fault_file(fd)) {
        long allowed = readable("pread", offset, n);
        if (allowed < 0) {
            errno = EIO;
            return -1;
        }
        n = static_cast<size_t>(allowed);
    }
    return ::syscall(SYS_pread64, fd, buffer, n, offset);
}

ssize_t pread64(int fd, void* buffer, size_t n, off_t offset)
{
    return pread(fd, buffer, n, offset);
}

ssize_t write(int fd, const void* data, size_t n)
{
    if (!held && fd > 2 && holding_at("write") && is_hold_file(fd))
        hold();
    if (cut_pending && fd > 2 && !is_fault_file(fd)) {
        cut_pending = false;
        cut_fault_file();
    }
    return ::syscall(SYS_write, fd, data, n);
}

void* mmap(void* address, size_t n, int protection, int flags, int fd, off_t offset)
{
    bool fault = is_fault_file(fd);
    if (fault && map_mode("fail")) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    long mapped = ::syscall(SYS_mmap, address, n, protection, flags, fd, offset);
    if (fault && mapped != -1) {
        if (map_mode("cut"))
            cut_fault_file();
        else if (map_mode("cut-at-write"))
            cut_pending = true;
    }
    return mapped == -1 ? MAP_FAILED : reinterpret_cast<void*>(mapped);
}

void* mmap64(void* address, size_t n, int protection, int flags, int fd, off_t offset)
{
    return mmap(address, n, protection, flags, fd, offset);
}

} // extern "C"
