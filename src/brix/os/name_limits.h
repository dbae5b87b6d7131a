// How long a file name and a whole path may be on each system a payload is
// installed on, counted as that system counts them, whether the system
// tells names apart by letter case, and how long a directory's path is as
// this system's calls are given it. A longer name or path cannot be made or
// opened there by anyone, nor two names that differ only in letter case
// where the system takes them for one, so the installer and the packer
// refuse them before anything is written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace brix::os {

struct NameLimits {
    const char* system;        // "Linux" or "Windows", for messages
    bool utf16;                // lengths are UTF-16 code units (else bytes of UTF-8)
    std::size_t max_name;      // one component
    std::size_t max_path;      // a whole path below a directory, as the installer writes it
    std::size_t shortest_dir;  // the path of the shortest directory to install in
    bool folds_case;           // names that differ only in letter case name one file
};

// Linux file systems hold names of 255 bytes (NAME_MAX); a path given to the
// system is at most PATH_MAX (4096) bytes with its NUL. The shortest
// directory is "/", which counts as nothing before the separator. Names are
// bytes: "Index.html" and "index.html" are two files.
inline constexpr NameLimits LINUX_NAME_LIMITS{"Linux", false, 255, 4095, 0, false};

// NTFS holds names of 255 UTF-16 units; a long path ("\\?\C:\...") has at
// most 32,767 with its NUL. Windows is given the whole path of every file,
// also of the temporary sibling a file is first written to, whose name is
// up to 24 units longer (".<name>.<random>.valdex-part"), so the installer
// can write 24 units less. The shortest directory is "\\?\C:". Letter case
// is folded when names are compared (see brix::check_distinct_on_windows).
inline constexpr NameLimits WINDOWS_NAME_LIMITS{"Windows", true, 255, 32766 - 24, 6, true};

// The limits of the system this program runs on.
const NameLimits& native_name_limits();

// The length of the UTF-8 `text` in the units of `limits`.
std::size_t length_in(const NameLimits& limits, std::string_view text);

// The length of the directory path `dir` (absolute) as this system's calls
// are given it when files below it are written, without a separator at its
// end, in the units of native_name_limits(): its bytes here; on Windows its
// long form ("\\?\C:\dir"), from where the deepest folder of it that exists
// really is (links resolved). Throws OsError when it cannot be made absolute.
std::size_t native_dir_length(const std::filesystem::path& dir);

}  // namespace brix::os
