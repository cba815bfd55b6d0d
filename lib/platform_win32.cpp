#include "lib/platform.hpp"

#include "lib/platform_mapping_guard.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <thread>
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

void remove_fatal_end_files()
{
    fatal_end_files.remove_all([](const char* path) { ::DeleteFileA(path); });
}

// Ctrl-C, Ctrl-Break and the closing console end the process as they would without a handler,
// once the partial results are removed; the handler runs on a thread of its own.
BOOL WINAPI on_console_end(DWORD event)
{
    remove_fatal_end_files();
    ::ExitProcess(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? STATUS_CONTROL_C_EXIT : 1);
    return TRUE;
}

// A standard handle that is missing is given the null device, so that the CRT's descriptors
// 0, 1 and 2 are never taken by a file the tool opens.
void open_closed_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::_get_osfhandle(fd) != -1 && ::_get_osfhandle(fd) != -2)
            continue;
        int null_device = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (null_device >= 0 && null_device != fd) {
            ::_dup2(null_device, fd);
            ::_close(null_device);
        }
    }
}

// A mapped page that cannot be read in raises EXCEPTION_IN_PAGE_ERROR on Windows; wine raises a
// read access violation for it. Either has the address in its second parameter. The process
// ends at once, as on Linux: its handles close, and the partial results, marked for removal
// while open, go with them. A second thread that meets the same fault waits for that end.
LONG CALLBACK on_page_error(EXCEPTION_POINTERS* exception)
{
    static std::atomic<bool> ending{false};
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    bool read_fault = record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR ||
                      (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
                       record->ExceptionInformation[0] == 0);
    if (!read_fault || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    if (!mapping_guard.covers(reinterpret_cast<const char*>(record->ExceptionInformation[1])))
        return EXCEPTION_CONTINUE_SEARCH;
    if (ending.exchange(true))
        ::Sleep(INFINITE);
    DWORD written;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), mapping_guard.message.data(),
                static_cast<DWORD>(mapping_guard.message.size()), &written, nullptr);
    remove_fatal_end_files();
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(mapping_guard.exit_code));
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

// A pipe's open never waits for its writer on Windows.
int open_without_waiting(const std::string& path)
{
    return open_for_reading(path);
}

// DeleteFile removes a link itself, never its target; CREATE_NEW then fails on any name that
// is still there (a directory), so nothing that stood under the name is ever opened.
int create_fresh(const std::string& path)
{
    remove_file(path);
    return to_crt(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
                  _O_RDWR);
}

int create_anonymous()
{
    char dir[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    if (::GetTempPathA(sizeof dir, dir) == 0 || ::GetTempFileNameA(dir, "lst", 0, name) == 0)
        return no_handle;
    return to_crt(::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, share_all, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                nullptr),
                  _O_RDWR);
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

bool is_stream(int handle)
{
    return ::GetFileType(os_handle(handle)) == FILE_TYPE_PIPE;
}

FileId file_id(int handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(os_handle(handle), &info))
        return {};
    return {info.dwVolumeSerialNumber,
            static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

FileId file_id_of(const std::string& path)
{
    HANDLE file = ::CreateFileA(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info;
    bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!known)
        return {};
    return {info.dwVolumeSerialNumber,
            static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

void start_write_back(int, std::uint64_t, std::uint64_t)
{
    // The written bytes go to the disk all at once at the flush.
}

bool flush_to_disk(int handle)
{
    HANDLE file = os_handle(handle);
    return ::GetFileType(file) != FILE_TYPE_DISK || ::FlushFileBuffers(file);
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
    mapping_guard.release(data);
    ::UnmapViewOfFile(data);
}

// Large pages need a privilege that the tools do not ask for.
void prefer_large_pages(void*, std::size_t) {}

unsigned affinity_cores()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

// Windows limits a process's processor time through job objects, not cgroups.
std::string cpu_max_text()
{
    return {};
}

// A range that is not locked leaves the working set when it is unlocked.
void release_mapped(const char* data, std::size_t size)
{
    ::VirtualUnlock(const_cast<char*>(data), size);
}

void set_mapped_read_failure(std::string_view message, int exit_code)
{
    static bool handler_added = false;
    mapping_guard.set_failure(message, exit_code);
    if (!handler_added)
        handler_added = ::AddVectoredExceptionHandler(1, on_page_error) != nullptr;
}

void remove_file(const std::string& path)
{
    ::DeleteFileA(path.c_str());
}

// The replacing move fails on a directory; write-through puts the new entry on the disk
// before it returns.
Replaced replace_file(const std::string& from, const std::string& to)
{
    return ::MoveFileExA(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
               ? Replaced::done
               : Replaced::not_replaced;
}

// A named mutex of the session, named after the volume and the file index of the current
// directory: the system hands a mutex whose holder died to the next waiter. Runs in other
// sessions (another logon, a service) take a mutex of their own.
ResultLock::ResultLock(std::string_view stem, const std::function<void()>& waiting) : held_(0)
{
    HANDLE here = ::CreateFileA(".", 0, share_all, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (here == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = ::GetFileInformationByHandle(here, &info) != 0;
    ::CloseHandle(here);
    if (!known)
        return;
    char name[128];
    std::snprintf(name, sizeof name, "Local\\listtools-%.*s-%lx-%lx%08lx",
                  static_cast<int>(std::min<std::size_t>(stem.size(), 32)), stem.data(),
                  info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
    HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name);
    if (!mutex)
        return;
    DWORD waited = ::WaitForSingleObject(mutex, 1000);
    if (waited == WAIT_TIMEOUT) {
        waiting();
        waited = ::WaitForSingleObject(mutex, INFINITE);
    }
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        ::CloseHandle(mutex);
        return;
    }
    held_ = reinterpret_cast<std::intptr_t>(mutex);
}

ResultLock::~ResultLock()
{
    if (held_ == 0)
        return;
    HANDLE mutex = reinterpret_cast<HANDLE>(held_);
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
}

bool ResultLock::held() const
{
    return held_ != 0;
}

// Only a console has a console mode; _isatty would also take the NUL device for a terminal.
bool is_terminal(std::FILE* stream)
{
    DWORD mode;
    return ::GetConsoleMode(os_handle(::_fileno(stream)), &mode) != 0;
}

// The console streams carry the same bytes as on Linux: binary mode keeps every line feed plain.
// Ctrl-C, Ctrl-Break and the closing console remove the partial results first.
// A name on a drive without a medium fails to open instead of asking the user in a dialog.
void prepare_process()
{
    open_closed_standard_streams();
    ::SetConsoleCtrlHandler(on_console_end, TRUE);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

} // namespace listtools::platform
