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
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

} // namespace

extern "C" {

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
