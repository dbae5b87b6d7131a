/*
 * Wraps a created file so that a system error on create, write or close becomes a brix::UserError
 * naming the path, with the system's reason as text and not as a chained cause.
 */
#include "tools/pack/compressed_output.h"

#include "brix/errors/user_error.h"
#include "brix/os/os_error.h"

namespace valdex::pack {

CompressedOutput::CompressedOutput(const std::filesystem::path& file) : path_(file) {
    try {
        file_ = brix::os::File::create(file);
    } catch (const brix::os::OsError& e) {
        fail(e.reason());
    }
}

void CompressedOutput::write(const void* data, std::size_t size) {
    try {
        file_.write(data, size);
    } catch (const brix::os::OsError& e) {
        fail(e.reason());
    }
}

void CompressedOutput::close() {
    try {
        file_.close();
    } catch (const brix::os::OsError& e) {
        fail(e.reason());
    }
}

void CompressedOutput::fail(const std::string& what) const {
    // An empty reason gives just "Cannot write FILE", with no colon.
    throw brix::UserError("Cannot write " + path_.string() + (what.empty() ? "" : ": " + what));
}

}  // namespace valdex::pack
