#include <sys/stat.h>
#include <unistd.h>

#include "brix/os/file_trust.h"
#include "brix/os/os_error.h"

namespace brix::os {
namespace {

// Why `st`, of the file or folder named `what` ("it", "its folder"), may be
// someone else's.
std::optional<std::string> reason_for(const struct stat& st, const std::string& what) {
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return what + " belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others can write to " + what;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> reason_to_distrust(const std::filesystem::path& file) {
    // A plain stat of the name is enough: once the folder is found to be the
    // user's alone, nobody else can put another file under that name before
    // it is read.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) throw_os_error("cannot access file", file);
    if (auto reason = reason_for(st, "it")) return reason;
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    if (::stat(folder.c_str(), &st) != 0) throw_os_error("cannot access folder", folder);
    return reason_for(st, "its folder");
}

}  // namespace brix::os
