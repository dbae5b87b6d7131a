// Crash-safe replacement of one file: the content goes to a temporary
// sibling, which gets its size and modification time and is then renamed
// over the target. Until commit() the target is untouched; a replacement
// that is abandoned (an error, Ctrl+C) removes its temporary file, and one
// cut short by a crash leaves only that temporary behind, under a name that
// tells whose it is (see is_temporary_of).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "brix/os/directory.h"
#include "brix/os/file.h"
#include "brix/os/os_error.h"

namespace brix::os {

class ReplacementFile {
  public:
    // The ending of every temporary file name: ".<target>.<random>.valdex-part".
    static constexpr std::string_view TEMPORARY_SUFFIX = ".valdex-part";

    // Creates the temporary sibling of `name` in `directory`, which is kept
    // open until the end, so that the file is renamed in that very
    // directory wherever its path leads by then. `executable` gives it the
    // execute bits (under the umask). Throws OsError naming the target.
    ReplacementFile(Directory directory, std::string_view name, bool executable = false);
    // The same for the file `target`, opening its directory first.
    explicit ReplacementFile(const std::filesystem::path& target, bool executable = false);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Writes `size` bytes after the last byte written so far / at `offset`
    // (a file may have holes). Throws OsError naming the target (a full
    // disk, a file size limit).
    void write(const void* data, std::size_t size);
    void write_at(const void* data, std::size_t size, std::uint64_t offset);

    // Gives the file its final `size` (by default the end of what was
    // written; more leaves a hole at the end) and the modification time
    // `modified` (none keeps the current one; the access time is left
    // alone), closes it and renames it over the target. Returns the file's
    // identity, which tells whether the target is later replaced. Throws
    // OsError naming the target; the temporary file is then gone.
    FileIdentity commit(std::optional<FileTime> modified = std::nullopt,
                        std::optional<std::uint64_t> size = std::nullopt);

    const std::filesystem::path& target() const { return target_; }
    const std::string& temporary_name() const { return temporary_; }

    // Whether `name` is the name of a temporary file made for a target named
    // `target_name` (in the same directory).
    static bool is_temporary_of(std::string_view name, std::string_view target_name);

  private:
    [[noreturn]] void fail(const OsError& error);
    void discard() noexcept;

    Directory directory_;
    std::string name_;
    std::string temporary_;
    std::filesystem::path target_;
    File file_;
    std::uint64_t end_ = 0;  // one past the last byte written
};

}  // namespace brix::os
