/*
 * Finds the directory where a run would create its files, then records whether this user may
 * create files there and how much space its file system has free. The constructor never throws:
 * each failure becomes a recorded reason or an unknown free space. The check methods later turn
 * those records into UserError messages, with sizes shown by format_bytes.
 */
#include "brix/room/room.h"

#include <array>

#include "brix/errors/user_error.h"
#include "brix/os/disk_space.h"
#include "brix/os/file.h"
#include "brix/os/os_error.h"
#include "brix/os/utf8_path.h"

namespace fs = std::filesystem;

namespace brix {

Room::Room(const fs::path& target) : directory_(target) {
    // The nearest part of `target` that is there: what the run would make
    // its directories in.
    for (;;) {
        std::optional<os::FileStatus> status;
        try {
            status = os::try_file_status(directory_);
        } catch (const os::OsError& e) {  // not even to be looked at (a parent's permissions)
            unwritable_ = e.reason();
            return;
        }
        if (status) {
            if (status->type != os::FileType::Directory) {
                unwritable_ = "it is not a directory";
                return;
            }
            break;
        }
        const fs::path parent = directory_.parent_path();
        // Stops at the root, whose parent is itself, or at a relative path with no parent left;
        // the directory then stays the last path tried.
        if (parent == directory_ || parent.empty()) break;
        directory_ = parent;
    }
    try {
        os::check_can_create_in(directory_);
    } catch (const os::OsError& e) {
        unwritable_ = e.reason();
    }
    try {
        // When disk_space fails, available_ stays empty and block_size_ stays 1, so holds()
        // accepts any size and footprint() returns sizes unchanged.
        const os::DiskSpace space = os::disk_space(directory_);
        available_ = space.available;
        block_size_ = space.block_size;
    } catch (const os::OsError&) {  // unknown: nothing is refused for it
    }
}

std::uint64_t Room::footprint(std::uint64_t size) const {
    // Rounds up to whole blocks: with 4096-byte blocks a 5000-byte file gives 1 + 1 = 2 blocks,
    // 8192 bytes; 0 bytes gives 0.
    const std::uint64_t blocks = size / block_size_ + (size % block_size_ != 0);
    return blocks * block_size_;
}

bool Room::holds(std::uint64_t bytes) const {
    return !available_ || bytes <= *available_;
}

void Room::check_writable() const {
    if (unwritable_)
        throw UserError("Cannot write to " + os::path_utf8(directory_) + ": " + *unwritable_);
}

void Room::check_holds(std::uint64_t bytes) const {
    // *available_ is read only when holds() failed, and that needs a known free space.
    if (!holds(bytes))
        throw UserError("Not enough free space in " + os::path_utf8(directory_) + ": " +
                        format_bytes(bytes, true) + " needed, " + format_bytes(*available_, false) +
                        " free");
}

std::string format_bytes(std::uint64_t bytes, bool round_up) {
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    // Binary units under the names Windows gives them, as its Explorer shows
    // file and disk sizes.
    static constexpr std::array<const char*, 6> UNITS = {"KB", "MB", "GB", "TB", "PB", "EB"};
    std::size_t unit = 0;
    std::uint64_t size = 1024;  // of UNITS[unit]
    while (unit + 1 < UNITS.size() && bytes / 1024 >= size) {
        size *= 1024;
        ++unit;
    }
    const std::string name = std::string(" ") + UNITS[unit];
    const std::uint64_t whole = bytes / size, rest = bytes % size;  // rest * 10 fits: size <= 2^60
    if (whole < 10) {
        const std::uint64_t tenths =
            whole * 10 + rest * 10 / size + (round_up && rest * 10 % size != 0 ? 1 : 0);
        // Rounding up can reach 10.0: 10239 bytes gives whole 9, rest 1023, tenths 90 + 9 + 1 =
        // 100, which falls through to "10 KB".
        if (tenths < 100)
            return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + name;
    }
    return std::to_string(whole + (round_up && rest != 0 ? 1 : 0)) + name;
}

}  // namespace brix
