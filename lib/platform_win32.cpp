#include "lib/platform.hpp"

#include "lib/platform_mapping_guard.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// mingw-w64 can be built to expand wildcards in the parameters at start-up; the tools take a
// parameter as typed.
extern "C" {
int _dowildcard = 0;
}

namespace listtools::platform {

namespace {

// Any other process may read, write, remove or rename a file the tools hold open, as on Linux.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One CRT read or write takes at most INT_MAX bytes.
unsigned int clamp(std::size_t n)
{
    return static_cast<unsigned int>(std::min<std::size_t>(n, INT_MAX));
}

int to_crt(HANDLE file, int flags)
{
    if (file == INVALID_HANDLE_VALUE)
        return no_handle;
    int handle = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), flags | _O_BINARY);
    if (handle < 0)
        ::CloseHandle(file);
    return handle < 0 ? no_handle : handle;
}

HANDLE os_handle(int handle)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
}

MappingGuard guard;

// The file create_fresh made last, until it is renamed or removed. The exception handler runs
// on the faulting thread, outside any signal context, so a string serves.
std::string fresh_file;

void forget_fresh_file(const std::string& path)
{
    if (path == fresh_file)
        fresh_file.clear();
}

// A mapped page that cannot be read in raises EXCEPTION_IN_PAGE_ERROR on Windows; wine raises a
// read access violation for it. Either has the address in its second parameter. The process
// ends at once, as on Linux: its handles close, and the fresh file, marked for removal while
// open, goes with them. A second thread that meets the same fault waits for that end.
LONG CALLBACK on_page_error(EXCEPTION_POINTERS* exception)
{
    static std::atomic<bool> ending{false};
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    bool read_fault = record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR ||
                      (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
                       record->ExceptionInformation[0] == 0);
    if (!read_fault || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    if (!guard.covers(reinterpret_cast<const char*>(record->ExceptionInformation[1])))
        return EXCEPTION_CONTINUE_SEARCH;
    if (ending.exchange(true))
        ::Sleep(INFINITE);
    DWORD written;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), guard.message.data(),
                static_cast<DWORD>(guard.message.size()), &written, nullptr);
    if (!fresh_file.empty())
        ::DeleteFileA(fresh_file.c_str());
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(guard.exit_code));
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

// Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open at all.
int open_for_reading(const std::string& path)
{
    return to_crt(::CreateFileA(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr),
                  _O_RDONLY);
}

// DeleteFile removes a link itself, never its target; CREATE_NEW then fails on any name that
// is still there (a directory), so nothing that stood under the name is ever opened.
int create_fresh(const std::string& path)
{
    remove_file(path);
    int handle = to_crt(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share_all,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
                        _O_RDWR);
    if (handle != no_handle)
        fresh_file = path;
    return handle;
}

std::int64_t read_some(int handle, char* buffer, std::size_t n)
{
    return ::_read(handle, buffer, clamp(n));
}

// ReadFile at an offset moves the file pointer of a synchronous handle, so the position is
// put back: the writer's next bytes go where they belong.
std::int64_t read_at(int handle, char* buffer, std::size_t n, std::uint64_t offset)
{
    __int64 position = ::_lseeki64(handle, 0, SEEK_CUR);
    if (position < 0 || ::_lseeki64(handle, static_cast<__int64>(offset), SEEK_SET) < 0)
        return -1;
    int got = ::_read(handle, buffer, clamp(n));
    if (::_lseeki64(handle, position, SEEK_SET) != position)
        return -1;
    return got;
}

bool write_all(int handle, const char* data, std::size_t n)
{
    while (n > 0) {
        int put = ::_write(handle, data, clamp(n));
        if (put <= 0)
            return false;
        data += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

bool seek_to_start(int handle)
{
    return ::_lseeki64(handle, 0, SEEK_SET) == 0;
}

std::int64_t file_size(int handle)
{
    HANDLE file = os_handle(handle);
    LARGE_INTEGER size;
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size))
        return -1;
    return size.QuadPart;
}

bool close_handle(int handle)
{
    return ::_close(handle) == 0;
}

// Windows refuses to cut a file short while it is mapped; a page that still fails to read in
// (a disk or network error) is a fault that guard_mapping catches.
const char* map_for_reading(int handle, std::size_t size)
{
    HANDLE mapping = ::CreateFileMappingA(os_handle(handle), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping)
        return nullptr;
    void* data = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
    ::CloseHandle(mapping);
    return static_cast<const char*>(data);
}

void unmap(const char* data, std::size_t)
{
    guard.release(data);
    ::UnmapViewOfFile(data);
}

// Large pages need a privilege that the tools do not ask for.
void prefer_large_pages(void*, std::size_t) {}

// A range that is not locked leaves the working set when it is unlocked.
void release_mapped(const char* data, std::size_t size)
{
    ::VirtualUnlock(const_cast<char*>(data), size);
}

void guard_mapping(const char* data, std::size_t size, std::string_view message, int exit_code)
{
    static bool handler_added = false;
    guard.set(data, size, message, exit_code);
    if (!handler_added)
        handler_added = ::AddVectoredExceptionHandler(1, on_page_error) != nullptr;
}

void remove_file(const std::string& path)
{
    forget_fresh_file(path);
    ::DeleteFileA(path.c_str());
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when the new name exists.
bool rename_no_replace(const std::string& from, const std::string& to)
{
    if (!::MoveFileExA(from.c_str(), to.c_str(), 0))
        return false;
    forget_fresh_file(from);
    return true;
}

// Only a console has a console mode; _isatty would also take the NUL device for a terminal.
bool is_terminal(std::FILE* stream)
{
    DWORD mode;
    return ::GetConsoleMode(os_handle(::_fileno(stream)), &mode) != 0;
}

// The console streams carry the same bytes as on Linux: binary mode keeps every line feed plain.
// A name on a drive without a medium fails to open instead of asking the user in a dialog.
void prepare_process()
{
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

} // namespace listtools::platform
