#include "valdex/archive/archive_input.h"

#include "valdex/archive/archive_error.h"

namespace valdex {

ArchiveInput::ArchiveInput(const std::filesystem::path& file) : path_(file) {
    try {
        file_ = brix::os::File::open_read(file);
    } catch (const brix::os::OsError&) {
        throw ArchiveError("Cannot open the archive " + file.string(), std::current_exception());
    }
}

std::size_t ArchiveInput::read(void* buffer, std::size_t size) {
    std::size_t n = 0;
    try {
        n = file_.read(buffer, size);
    } catch (const brix::os::OsError&) {
        fail("read error", std::current_exception());
    }
    bytes_read_.fetch_add(n, std::memory_order_relaxed);
    return n;
}

void ArchiveInput::fail(const std::string& reason, std::exception_ptr cause) const {
    throw ArchiveError("Cannot decompress " + path_.string() + ": " + reason, cause);
}

}  // namespace valdex
