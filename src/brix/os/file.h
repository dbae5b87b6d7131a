// An open file: an owned, move-only handle with reads and writes that name
// the file in their errors, and what the system knows about a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "brix/os/file_time.h"

namespace brix::os {

// Which file a path leads to: it stays the same while the file is only
// renamed, and differs for a file that replaced it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;  // the file index on Windows
    bool operator==(const FileIdentity&) const = default;
};

enum class FileType { Regular, Directory, Other };

struct FileStatus {
    FileType type = FileType::Other;
    std::uint64_t size = 0;
    FileIdentity identity;
    FileTime modified;
    bool executable = false;  // any execute bit (never on Windows)
};

// The status of the file `path` leads to (links followed). Throws OsError
// naming it when there is no such file or it cannot be looked at.
FileStatus file_status(const std::filesystem::path& path);
// The same, but nothing when there is no such file.
std::optional<FileStatus> try_file_status(const std::filesystem::path& path);

class File {
  public:
#ifdef _WIN32
    using Native = void*;  // a HANDLE
#else
    using Native = int;
#endif
    enum class Create {
        Truncate,  // make the file or empty the one there
        New,       // make the file; fail when something is there
    };

    File() = default;
    // Takes over `handle`, open on `path` (used in messages only).
    File(Native handle, std::filesystem::path path);
    // Closes the file; an error is lost: call close() to see it.
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens `path` for reading. Throws OsError "cannot open file".
    static File open_read(const std::filesystem::path& path);
    // Opens `path` for writing, made as `how` says; `executable` gives a new
    // file the execute bits (under the umask). Throws OsError.
    static File create(const std::filesystem::path& path, Create how = Create::Truncate,
                       bool executable = false);

    bool is_open() const;
    const std::filesystem::path& path() const {
        return path_;
    }
    Native native() const {
        return handle_;
    }

    // Reads up to `size` bytes at the current position; 0 at the end of the
    // file. A read cut short by a signal is retried. Throws OsError.
    std::size_t read(void* buffer, std::size_t size);
    // The same at `offset`; the current position is undefined afterwards.
    std::size_t read_at(void* buffer, std::size_t size, std::uint64_t offset);
    // Writes all `size` bytes at the current position / at `offset`. Throws
    // OsError (a full disk, a file size limit).
    void write(const void* data, std::size_t size);
    void write_at(const void* data, std::size_t size, std::uint64_t offset);
    // Makes the file `size` bytes long (a hole when it grows).
    void set_size(std::uint64_t size);
    // Sets the modification time; the access time is left as it is.
    void set_modification_time(FileTime time);
    FileStatus status() const;

    // Closes the file, reporting what the system reports then: a write that
    // failed late (a network file system, a quota) shows up only here.
    void close();

  private:
#ifdef _WIN32
    Native handle_ = nullptr;
#else
    Native handle_ = -1;
#endif
    std::filesystem::path path_;
};

}  // namespace brix::os
