#include "valdex/archive/member_file.h"

#include <algorithm>

#include "valdex/archive/archive_error.h"

namespace valdex {

namespace {
[[noreturn]] void throw_write_error(const brix::os::OsError& error) {
    throw DestinationError("Cannot write " + error.path1().string(), error);
}
}  // namespace

MemberFile::MemberFile(DestinationTree::Place place, bool executable)
    : hash_(brix::digest::new_hash("xxh64")) {
    try {
        file_.emplace(std::move(place.parent), place.name, executable);
    } catch (const brix::os::OsError& e) {
        throw_write_error(e);
    }
}

void MemberFile::write(const void* data, std::size_t size, std::uint64_t offset) {
    try {
        file_->write_at(data, size, offset);
    } catch (const brix::os::OsError& e) {
        throw_write_error(e);
    }
    in_one_piece_ = in_one_piece_ && offset == end_;
    if (in_one_piece_) hash_.update(data, size);
    end_ = std::max(end_, offset + size);
}

std::optional<WrittenContent> MemberFile::commit(std::optional<std::uint64_t> declared_size,
                                                 std::optional<brix::os::FileTime> mtime) {
    const std::uint64_t size = std::max(declared_size.value_or(end_), end_);
    FileIdentity file;
    try {
        file = file_->commit(mtime, size);
    } catch (const brix::os::OsError& e) {
        throw_write_error(e);
    }
    if (!in_one_piece_ || size != end_) return std::nullopt;
    return WrittenContent{hash_.hexdigest(), file};
}

}  // namespace valdex
