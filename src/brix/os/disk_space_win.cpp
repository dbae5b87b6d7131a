/*
 * Windows side of the disk checks. disk_space takes the bytes left to this user from the path
 * itself and the allocation unit from its volume's root, falling back to 4096. check_can_create_in
 * lets the system judge access by really creating a hidden, randomly named file that deletes
 * itself on close.
 */
#include <windows.h>

#include <random>
#include <string>

#include "brix/os/disk_space.h"
#include "brix/os/os_error.h"
#include "brix/os/wide_text_win.h"

namespace brix::os {

DiskSpace disk_space(const std::filesystem::path& dir) {
    const std::wstring location = long_path(dir);
    ULARGE_INTEGER available{}, total{}, free{};
    // The bytes available to this user, with disk quotas applied.
    if (!GetDiskFreeSpaceExW(location.c_str(), &available, &total, &free))
        throw_os_error("cannot get the free space of", dir);
    // The cluster size is known by the volume's root only.
    std::wstring root(location.size() + 2, L'\0');
    DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
    std::uint64_t block = 4096;  // NTFS's usual cluster, when the volume does not say
    // The root is a prefix of the path plus at most a backslash, so size + 2 is enough; c_str()
    // stops at the first of the trailing nulls.
    if (GetVolumePathNameW(location.c_str(), root.data(), static_cast<DWORD>(root.size())) &&
        GetDiskFreeSpaceW(root.c_str(), &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                          &clusters) &&
        sectors_per_cluster * bytes_per_sector > 0)
        block = std::uint64_t{sectors_per_cluster} * bytes_per_sector;
    return {available.QuadPart, block};
}

void check_can_create_in(const std::filesystem::path& dir) {
    // Seeded once for each thread, so no generator state is shared between threads.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    for (int attempt = 0;; ++attempt) {
        const std::wstring probe = long_path(dir) + L"\\.valdex-write-check-" +
                                   std::to_wstring(generator() % 1000000000) + L".tmp";
        const HANDLE handle = CreateFileW(
            probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);  // and with it the file
            return;
        }
        const int err = last_error();
        // Only a name clash (the file already exists) is retried with a new random name, at most
        // 101 attempts in all. Any other error, such as access denied, is thrown at once.
        if (!is_already_exists(err) || attempt >= 100) throw_os_error("cannot write to", dir, err);
    }
}

}  // namespace brix::os
