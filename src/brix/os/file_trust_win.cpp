#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <vector>

#include "brix/os/file_trust.h"
#include "brix/os/os_error.h"
#include "brix/os/wide_text_win.h"

namespace brix::os {
namespace {

// The user the process runs as: its token's user SID.
std::vector<char> current_user() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        throw_os_error("cannot look at the process's user", {});
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    const bool ok = GetTokenInformation(token, TokenUser, user.data(), size, &size) != 0;
    const int err = last_error();
    CloseHandle(token);
    if (!ok) throw_os_error("cannot look at the process's user", {}, err);
    return user;
}

// Whether the file or folder `path` belongs to `user` or the Administrators
// group (links followed).
bool owned_by(const std::filesystem::path& path, const std::vector<char>& user,
              const char* operation) {
    const HANDLE handle = CreateFileW(long_path(path).c_str(), READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw_os_error(operation, path);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD err = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                      nullptr, nullptr, nullptr, &descriptor);
    CloseHandle(handle);
    if (err != ERROR_SUCCESS) throw_os_error(operation, path, static_cast<int>(err));
    const PSID user_sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    const bool own =
        owner && (EqualSid(owner, user_sid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
    LocalFree(descriptor);
    return own;
}

}  // namespace

std::optional<std::string> reason_to_distrust(const std::filesystem::path& file) {
    // Who may write is left to the file's access list, which the owner
    // controls; the owner is what tells the user's own file from a stranger's.
    const std::vector<char> user = current_user();
    if (!owned_by(file, user, "cannot access file")) return "it belongs to another user";
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    if (!owned_by(folder, user, "cannot access folder"))
        return "its folder belongs to another user";
    return std::nullopt;
}

}  // namespace brix::os
