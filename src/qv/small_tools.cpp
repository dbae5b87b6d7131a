/*
 * Takes a project name from the tail of a URL or path, and tests whether a directory is empty;
 * each failure raises a library error.
 */
#include "qv/small_tools.h"

#include <system_error>

#include "brix/errors/user_error.h"

namespace qv {

std::string get_name_from_path(std::string_view url_or_path) {
    // ':' also counts as a separator, so "host:repo" gives "repo".
    const std::size_t last = url_or_path.find_last_of("/\\:");
    if (last == std::string_view::npos) {
        throw brix::ValueError("Cannot detect project name from " + std::string(url_or_path));
    }
    return std::string(url_or_path.substr(last + 1));
}

bool is_dir_empty(const std::filesystem::path& dir) {
    std::error_code ec;
    const std::filesystem::directory_iterator entries(dir, ec);
    if (ec) {
        throw brix::UserError("Cannot list the directory " + brix::quote_text(dir.string()) + ": " +
                              ec.message());
    }
    return entries == std::filesystem::directory_iterator();
}

}  // namespace qv
