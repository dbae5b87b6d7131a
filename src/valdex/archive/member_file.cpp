/*
 * Writes one member's data into a replacement file at the offsets the decoder gives, refusing any
 * byte past the listed size and hashing with XXH64 as it goes. In-order writes are hashed
 * directly, a forward gap hashes zeros for the hole, and a backward write turns hashing off.
 * commit checks size and hash before putting the file in place, and returns its content and
 * identity only for a file written in one piece.
 */
#include "valdex/archive/member_file.h"

#include <algorithm>
#include <array>
#include <limits>

#include "brix/errors/interrupt.h"
#include "valdex/archive/archive_error.h"

namespace valdex {

namespace {
[[noreturn]] void throw_write_error(const brix::os::OsError& error) {
    throw DestinationError("Cannot write " + error.path1().string(), error);
}
}  // namespace

MemberFile::MemberFile(DestinationTree::Place place, bool executable, std::string name,
                       std::optional<std::uint64_t> max_size, std::optional<std::string> xxh64)
    : name_(std::move(name)),
      max_size_(max_size),
      xxh64_(std::move(xxh64)),
      hash_(brix::digest::new_hash("xxh64")) {
    try {
        // An OsError here becomes a DestinationError naming the path.
        file_.emplace(std::move(place.parent), place.name, executable);
    } catch (const brix::os::OsError& e) {
        throw_write_error(e);
    }
}

void MemberFile::check_size(std::uint64_t end) const {
    if (max_size_ && end > *max_size_)
        throw MemberRefused(name_ + ": it holds more than the " + std::to_string(*max_size_) +
                                " bytes listed for it",
                            MORE_THAN_LISTED);
}

void MemberFile::hash_zeros(std::uint64_t size) {
    static constexpr std::array<unsigned char, 64 * 1024> ZEROS{};
    while (size > 0) {
        // A hole is bounded by the listed size, which may still be large.
        brix::check_interrupt();
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, ZEROS.size()));
        hash_.update(ZEROS.data(), n);
        size -= n;
    }
}

void MemberFile::write(const void* data, std::size_t size, std::uint64_t offset) {
    // Without overflow: a hostile offset may be close to 2^64.
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    // The end saturates: offset 2^64-2 with size 10 gives 2^64-1, which check_size refuses when a
    // size is listed.
    const std::uint64_t end = offset > MAX - size ? MAX : offset + size;
    check_size(end);
    try {
        file_->write_at(data, size, offset);
    } catch (const brix::os::OsError& e) {
        throw_write_error(e);
    }
    if (offset != end_) {
        holes_ = holes_ || offset > end_;
        // Hashing survives only forward gaps when a hash is listed; any backward write, or any gap
        // without a listed hash, ends it for good.
        hashed_ = hashed_ && offset > end_ && xxh64_;
        if (hashed_) hash_zeros(offset - end_);
    }
    if (hashed_) hash_.update(data, size);
    // max keeps a backward write from shrinking end_.
    end_ = std::max(end_, end);
}

void MemberFile::check_content(std::uint64_t size) {
    if (!xxh64_) return;
    // A trailing hole up to the declared size is hashed as zeros: data ending at 100 with 4096
    // declared hashes 3996 zero bytes.
    if (hashed_ && size > end_) hash_zeros(size - end_);
    if (!hashed_)
        throw MemberRefused(name_ + ": its content can't be checked: its data blocks overlap",
                            "its content can't be checked");
    const std::string actual = hash_.hexdigest();
    if (actual != *xxh64_)
        throw MemberRefused(name_ + ": its content is not the listed one (XXH64 " + actual +
                                ", listed " + *xxh64_ + ")",
                            "its content is not the listed one");
}

std::optional<WrittenContent> MemberFile::commit(std::optional<std::uint64_t> declared_size,
                                                 std::optional<brix::os::FileTime> mtime) {
    // The larger of the declared and written sizes: declared 10, written to 20 gives 20.
    const std::uint64_t size = std::max(declared_size.value_or(end_), end_);
    check_size(size);
    check_content(size);
    FileIdentity file;
    try {
        file = file_->commit(mtime, size);
    } catch (const brix::os::OsError& e) {
        throw_write_error(e);
    }
    // Content is returned only when every byte up to `size` was written and hashed in order.
    if (!hashed_ || holes_ || size != end_) return std::nullopt;
    return WrittenContent{hash_.hexdigest(), file};
}

}  // namespace valdex
