// The few operating-system services the tools stand on: file handles, the rename that
// refuses to replace, terminal tests. Everything above this layer is platform-neutral.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace listtools::platform {

inline constexpr int no_handle = -1;

// Opens an existing file for reading. A directory never counts as a file that opens.
int open_for_reading(const std::string& path);

// Creates the file fresh for writing and reading back. Whatever stands under the name
// (a left-over file, a symbolic or hard link) is removed first and never followed, so no
// other file can be reached through it. Until it is renamed or removed, it is the partial
// result that a failed read of a guarded mapping removes (see guard_mapping).
int create_fresh(const std::string& path);

bool close_handle(int handle);

// An open handle that closes itself; moved, not copied.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int handle) : handle_(handle) {}
    FileHandle(FileHandle&& other) noexcept : handle_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other) {
            close();
            handle_ = other.release();
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }

    int get() const { return handle_; }
    // False when closing reported an error (a write that did not reach the disk).
    bool close()
    {
        int handle = release();
        return handle == no_handle || close_handle(handle);
    }

private:
    int release()
    {
        int handle = handle_;
        handle_ = no_handle;
        return handle;
    }
    int handle_ = no_handle;
};

// Reads up to n bytes; returns the count, 0 at the end of the data, -1 on an error.
std::int64_t read_some(int handle, char* buffer, std::size_t n);

// Reads up to n bytes from the given offset without moving the handle's position.
std::int64_t read_at(int handle, char* buffer, std::size_t n, std::uint64_t offset);

bool write_all(int handle, const char* data, std::size_t n);

bool seek_to_start(int handle);

// Size of the open file, or -1 when it cannot be told.
std::int64_t file_size(int handle);

// Maps `size` bytes of the file read-only; null where that cannot be done.
const char* map_for_reading(int handle, std::size_t size);
void unmap(const char* data, std::size_t size);
// Asks for large pages under memory that is used at random, where the platform has them.
void prefer_large_pages(void* data, std::size_t size);

// Lets the system take the pages of [data, data + size) of a mapping out of the process's memory;
// they are read in from the file again when touched.
void release_mapped(const char* data, std::size_t size);

// A read of mapped bytes that fails (an I/O error, or the file cut short while it is mapped)
// is no error a call could return but a fault that would end the process without a word. Until
// the mapping at `data` is unmapped, such a fault in it writes `message` to standard error,
// removes the file create_fresh made last and ends the process with `exit_code`.
void guard_mapping(const char* data, std::size_t size, std::string_view message, int exit_code);

// Removes a file by name; the result is of no interest to the callers.
void remove_file(const std::string& path);

// Renames, failing when the new name already exists.
bool rename_no_replace(const std::string& from, const std::string& to);

bool is_terminal(std::FILE* stream);

// Called once at program start: a file-size limit makes writes fail with an error the tools
// report, instead of killing the process.
void prepare_process();

} // namespace listtools::platform
