#include "valdex/archive/member_file.h"

#include <algorithm>

namespace valdex {

MemberFile::MemberFile(std::filesystem::path target, bool executable)
    : file_(std::move(target), executable), hash_(brix::digest::new_hash("xxh64")) {}

void MemberFile::write(const void* data, std::size_t size, std::uint64_t offset) {
    file_.write_at(data, size, offset);
    in_one_piece_ = in_one_piece_ && offset == end_;
    if (in_one_piece_) hash_.update(data, size);
    end_ = std::max(end_, offset + size);
}

std::optional<WrittenContent> MemberFile::commit(std::optional<std::uint64_t> declared_size,
                                                 std::optional<std::int64_t> mtime_ns) {
    const std::uint64_t size = std::max(declared_size.value_or(end_), end_);
    const FileIdentity file = file_.commit(size, mtime_ns);
    if (!in_one_piece_ || size != end_) return std::nullopt;
    return WrittenContent{hash_.hexdigest(), file};
}

}  // namespace valdex
