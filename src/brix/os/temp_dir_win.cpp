#include <windows.h>

#include <random>

#include "brix/os/os_error.h"
#include "brix/os/process.h"
#include "brix/os/temp_dir.h"
#include "brix/os/temp_dir_names.h"
#include "brix/os/wide_text_win.h"

namespace brix::os {

namespace {
std::string random_letters() {
    static constexpr char LETTERS[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string text(6, 'a');
    for (char& c : text) c = LETTERS[generator() % (sizeof(LETTERS) - 1)];
    return text;
}

// A handle on the directory `path` that keeps everyone else from deleting
// it while it is open, or nullptr when someone holds one already (the
// request for delete access then fails as a sharing violation).
HANDLE open_in_use(const std::filesystem::path& path) {
    const HANDLE handle = CreateFileW(
        long_path(path).c_str(), DELETE | FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}
}  // namespace

PrivateTempDir::PrivateTempDir(const std::string& prefix, const std::filesystem::path& parent)
    : owner_pid_(process_id()) {
    // The user's temporary directory is the user's alone; a fresh name that
    // did not exist before is as private as the place it is made in.
    const std::filesystem::path base = temp_parent(parent);
    for (int attempt = 0;; ++attempt) {
        path_ = base / (prefix + random_letters());
        if (CreateDirectoryW(long_path(path_).c_str(), nullptr)) break;
        const int err = last_error();
        if (err != ERROR_ALREADY_EXISTS || attempt >= 100)
            throw_os_error("cannot create temporary directory", path_, err);
    }
    in_use_ = open_in_use(path_);
}

PrivateTempDir::~PrivateTempDir() {
    if (process_id() != owner_pid_) return;
    if (in_use_) CloseHandle(in_use_);
    std::error_code ignored;  // nothing sensible is left to do when removal fails at exit
    std::filesystem::remove_all(path_, ignored);
}

bool remove_if_unused(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(long_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    const HANDLE handle = open_in_use(path);
    if (!handle) return false;  // a live run holds it
    CloseHandle(handle);
    std::error_code failed;
    std::filesystem::remove_all(path, failed);
    return !failed;
}

}  // namespace brix::os
