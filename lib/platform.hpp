// The few operating-system services the tools stand on: file handles, the replacing rename,
// the lock of a result, the files a fatal end removes, terminal tests. Everything above this
// layer is platform-neutral.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace listtools::platform {

inline constexpr int no_handle = -1;

// Opens an existing file for reading. A directory never counts as a file that opens.
[[nodiscard]] int open_for_reading(const std::string& path);

// As open_for_reading, but the open never waits (for the writer of a FIFO, for a device), so
// that whatever stands under the name can be looked at before it is read.
[[nodiscard]] int open_without_waiting(const std::string& path);

// Creates the file fresh for writing and reading back. Whatever stands under the name
// (a left-over file, a symbolic or hard link) is removed first and never followed, so no
// other file can be reached through it.
[[nodiscard]] int create_fresh(const std::string& path);

// A file of no name in the temporary directory, for reading and writing: it goes when its
// handle closes, whatever way the process ends.
[[nodiscard]] int create_anonymous();

[[nodiscard]] bool close_handle(int handle);

// An open handle that closes itself; moved, not copied.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int handle) : handle_(handle) {}
    FileHandle(FileHandle&& other) noexcept : handle_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other) {
            discard();
            handle_ = other.release();
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { discard(); }

    int get() const { return handle_; }
    // False when closing reported an error (a write that did not reach the disk).
    [[nodiscard]] bool close()
    {
        int handle = release();
        return handle == no_handle || close_handle(handle);
    }
    // Hands the handle over: it is no longer closed here.
    int release()
    {
        int handle = handle_;
        handle_ = no_handle;
        return handle;
    }

private:
    // A handle not closed on purpose was only read, or its writes were given up: its close
    // has nothing to tell.
    void discard() { static_cast<void>(close()); }

    int handle_ = no_handle;
};

// Reads up to n bytes; returns the count, 0 at the end of the data, -1 on an error.
[[nodiscard]] std::int64_t read_some(int handle, char* buffer, std::size_t n);

// Reads up to n bytes from the given offset without moving the handle's position.
[[nodiscard]] std::int64_t read_at(int handle, char* buffer, std::size_t n, std::uint64_t offset);

[[nodiscard]] bool write_all(int handle, const char* data, std::size_t n);

[[nodiscard]] bool seek_to_start(int handle);

// Size of the open file, or -1 when it is no regular file.
[[nodiscard]] std::int64_t file_size(int handle);

// A pipe, a FIFO or a socket: data that goes as it is read.
bool is_stream(int handle);

// Which file an open handle reaches, the same for every name and handle of it.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};
FileId file_id(int handle);
// The file under the name itself, never one a symbolic link leads to; empty when none is there.
FileId file_id_of(const std::string& path);

// Starts handing [offset, offset + size) of the file to the disk without waiting for it, so that
// a later flush_to_disk waits only for what was written since. Where the platform cannot, it
// does nothing: the flush still hands over everything.
void start_write_back(int handle, std::uint64_t offset, std::uint64_t size);

// Hands the file's written bytes to the disk. False when the disk did not take them.
[[nodiscard]] bool flush_to_disk(int handle);

// Maps `size` bytes of the file read-only; null where that cannot be done.
[[nodiscard]] const char* map_for_reading(int handle, std::size_t size);
void unmap(const char* data, std::size_t size);
// Asks for large pages under memory that is used at random, where the platform has them.
void prefer_large_pages(void* data, std::size_t size);

// The cores this process may run on: a process pinned to some cores is given them alone.
unsigned affinity_cores();

// The text of the process's cgroup CPU quota (cgroup v2's cpu.max), empty where there is none.
std::string cpu_max_text();

// Lets the system take the pages of [data, data + size) of a mapping out of the process's memory;
// they are read in from the file again when touched.
void release_mapped(const char* data, std::size_t size);

// A read of mapped bytes that fails (an I/O error, or the file cut short while it is mapped)
// is no error a call could return but a fault that would end the process without a word. Once
// a failure is set, the mapping last handed to guard_mapping is guarded until it is unmapped
// (one mapping at a time: the next one guarded takes its place): a fault in it writes `message`
// to standard error, removes the files registered for a fatal end and ends the process with
// `exit_code`. Without a failure set, no mapping is guarded.
void set_mapped_read_failure(std::string_view message, int exit_code);
void guard_mapping(const char* data, std::size_t size);

// The partial results that a fatal end of the process (a signal that ends it, a failed read of
// a guarded mapping) removes, until they are forgotten again. Throws std::bad_alloc when no
// room can be had for one more, std::length_error for a path longer than any the system takes:
// a file is never silently left out.
void remove_at_fatal_end(const std::string& path);
void forget_at_fatal_end(const std::string& path);

// Removes a file by name; the result is of no interest to the callers.
void remove_file(const std::string& path);

enum class Replaced {
    done,
    // `to` could not be replaced (a directory, no rights); `from` is left as it was.
    not_replaced,
    // `from` stands under `to`, but the directory did not take the flush of its new entry.
    not_on_disk,
};

// Renames over `to` in one step, where `to` is a file, and hands the new directory entry to
// the disk. A directory that cannot be opened for that flush, or takes none, counts as done.
[[nodiscard]] Replaced replace_file(const std::string& from, const std::string& to);

// The lock of one result (a stem) in the current directory, held from its making to its end;
// a second lock of the same result, by the same user on this system, waits until the first is
// released, and calls `waiting` once after about a second of it. Its file lies in a directory
// of the user's own, which no other user can take first, hold or remove, found from the user
// alone, never from the environment. It leaves nothing in the result's directory (its file
// goes with the run that held it last), and the system releases it when the process dies.
// Where no lock can be had (no place of the user's own, a directory that cannot be looked at,
// a file system that takes no lock), the run goes on without one: held() tells.
class ResultLock {
public:
    ResultLock(std::string_view stem, const std::function<void()>& waiting);
    ResultLock(const ResultLock&) = delete;
    ResultLock& operator=(const ResultLock&) = delete;
    ~ResultLock();

    bool held() const;

private:
    std::intptr_t held_;
    std::string path_; // the file of the lock, where it is one
};

bool is_terminal(std::FILE* stream);

// Called once at program start: each closed standard stream is opened on the null device, so
// that no file the tool opens takes its number; a file-size limit and a reader of standard
// output that went away make writes fail with an error the tools report, instead of killing the
// process; an interrupt, a termination, a hang-up or a soft CPU-time limit removes the partial
// results (see remove_at_fatal_end), then ends the process as the signal would.
void prepare_process();

} // namespace listtools::platform
