#include "valdex/archive/member_file.h"

#include <algorithm>
#include <limits>

#include "valdex/archive/archive_error.h"

namespace valdex {

namespace {
[[noreturn]] void throw_write_error(const brix::os::OsError& error) {
    throw DestinationError("Cannot write " + error.path1().string(), error);
}
}  // namespace

MemberFile::MemberFile(DestinationTree::Place place, bool executable, std::string name,
                       std::optional<std::uint64_t> max_size)
    : name_(std::move(name)), max_size_(max_size), hash_(brix::digest::new_hash("xxh64")) {
    try {
        file_.emplace(std::move(place.parent), place.name, executable);
    } catch (const brix::os::OsError& e) {
        throw_write_error(e);
    }
}

void MemberFile::check_size(std::uint64_t end) const {
    if (max_size_ && end > *max_size_)
        throw MemberRefused(name_ + ": it holds more than the " + std::to_string(*max_size_) +
                            " bytes listed for it");
}

void MemberFile::write(const void* data, std::size_t size, std::uint64_t offset) {
    // Without overflow: a hostile offset may be close to 2^64.
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t end = offset > MAX - size ? MAX : offset + size;
    check_size(end);
    try {
        file_->write_at(data, size, offset);
    } catch (const brix::os::OsError& e) {
        throw_write_error(e);
    }
    in_one_piece_ = in_one_piece_ && offset == end_;
    if (in_one_piece_) hash_.update(data, size);
    end_ = std::max(end_, end);
}

std::optional<WrittenContent> MemberFile::commit(std::optional<std::uint64_t> declared_size,
                                                 std::optional<brix::os::FileTime> mtime) {
    const std::uint64_t size = std::max(declared_size.value_or(end_), end_);
    check_size(size);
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
