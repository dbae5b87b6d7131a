#include "valdex/archive/member_file.h"

#include <algorithm>

#include "valdex/archive/archive_error.h"

namespace valdex {

MemberFile::MemberFile(std::filesystem::path target, bool executable, std::string name,
                       std::optional<std::uint64_t> max_size)
    : file_(std::move(target), executable),
      name_(std::move(name)),
      max_size_(max_size),
      hash_(brix::digest::new_hash("xxh64")) {}

void MemberFile::check_size(std::uint64_t end) const {
    if (max_size_ && end > *max_size_)
        throw MemberRefused(name_ + ": it holds more than the " + std::to_string(*max_size_) +
                            " bytes listed for it");
}

void MemberFile::write(const void* data, std::size_t size, std::uint64_t offset) {
    // Without overflow: a hostile offset may be close to 2^64.
    const std::uint64_t end = offset > UINT64_MAX - size ? UINT64_MAX : offset + size;
    check_size(end);
    file_.write_at(data, size, offset);
    in_one_piece_ = in_one_piece_ && offset == end_;
    if (in_one_piece_) hash_.update(data, size);
    end_ = std::max(end_, end);
}

std::optional<WrittenContent> MemberFile::commit(std::optional<std::uint64_t> declared_size,
                                                 std::optional<std::int64_t> mtime_ns) {
    const std::uint64_t size = std::max(declared_size.value_or(end_), end_);
    check_size(size);
    const FileIdentity file = file_.commit(size, mtime_ns);
    if (!in_one_piece_ || size != end_) return std::nullopt;
    return WrittenContent{hash_.hexdigest(), file};
}

}  // namespace valdex
