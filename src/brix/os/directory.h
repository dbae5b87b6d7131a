// An open directory, and the files and directories in it reached through
// its handle. Nothing here follows a link in a name: a link met where a
// directory or file is expected is an error, so a tree walked one
// directory at a time cannot be led elsewhere by links that appear in it
// meanwhile. (On Windows the open directory is also kept from being
// renamed or removed while it is open, and a link is a reparse point that
// stands for another name, a symbolic link or a junction; other reparse
// points, such as cloud or deduplicated files, are what they hold.)
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brix/os/file.h"

namespace brix::os {

// What a name in a directory is, without following it.
enum class EntryKind { Missing, Directory, Link, Other };

class Directory {
  public:
    // Opens the directory `path` (links in `path` itself are followed).
    // Throws OsError.
    static Directory open(const std::filesystem::path& path);

    Directory() = default;
    ~Directory();
    Directory(Directory&& other) noexcept;
    Directory& operator=(Directory&& other) noexcept;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    // The path it was opened by (for messages, and on Windows for its content).
    const std::filesystem::path& path() const { return path_; }
    // Another handle on the same directory.
    Directory duplicate() const;
    // The directory's path with every link resolved (where the files below
    // it really are). Throws OsError.
    std::filesystem::path real_path() const;

    // Every name (`name` arguments below are one UTF-8 component each).
    EntryKind entry_kind(std::string_view name) const;
    // The status of `name` itself: a link there is FileType::Other, never
    // what it leads to. Nothing when there is no such name. Throws OsError.
    std::optional<FileStatus> entry_status(std::string_view name) const;
    // Opens the subdirectory `name`; fails (OsError) when it is a link or
    // anything but a directory.
    Directory open_directory(std::string_view name) const;
    // Opens the file `name` for reading; fails (OsError) when it is a link.
    // Opening never waits (a named pipe) nor takes a terminal as the
    // process's own.
    File open_file(std::string_view name) const;
    // Makes the subdirectory `name`; false when something of that name is
    // there already. Throws OsError.
    bool make_directory(std::string_view name) const;
    // Removes the link `name` itself, never what it leads to; false when
    // `name` is not a link (any more). Throws OsError.
    bool remove_link(std::string_view name) const;
    // The names in the directory (without "." and ".."). Throws OsError.
    std::vector<std::string> list() const;

    // Makes the new file `name` for writing (never through a link; fails
    // when anything of that name is there). While the returned File is
    // open, remove_unused_file() leaves the file alone. Throws OsError.
    File create_file(std::string_view name, bool executable = false) const;
    // Renames `from` to `to` in this directory, replacing a file or a link
    // `to` (the link itself, whatever it leads to). Throws OsError.
    void rename(std::string_view from, std::string_view to) const;
    // Removes the file `name`; false when it was not there. Throws OsError.
    bool remove_file(std::string_view name) const;
    // Removes the subdirectory `name` if it is empty; false when it is not
    // there, not empty, or not a directory (a link is never removed). Throws
    // OsError for other failures. (On Windows a directory that an open
    // Directory holds cannot be removed.)
    bool remove_directory(std::string_view name) const;
    // Removes the file `name` unless a File made by create_file() still has
    // it open (in this or another process); true when it was removed.
    // Throws OsError.
    bool remove_unused_file(std::string_view name) const;
    // The path of `name` in this directory (for messages).
    std::filesystem::path path_of(std::string_view name) const;

  private:
#ifdef _WIN32
    using Native = void*;
    Native handle_ = nullptr;
    std::wstring location_;  // the long path of the directory itself, links resolved
#else
    using Native = int;
    Native handle_ = -1;
#endif
    Directory(Native handle, std::filesystem::path path);
#ifdef _WIN32
    std::wstring location_of(std::string_view name) const;
#endif
    std::filesystem::path path_;
};

}  // namespace brix::os
