// The member index the packer writes beside a tar archive: where each member's
// header lies in the uncompressed tar, and where decoding may start in the
// compressed file, so that a run that needs only some members decodes only
// the part of the archive that holds them. The index is a hint, never
// trusted: what it names is checked against the archive, and an index that
// can't be read or doesn't fit the archive only means the archive is read
// whole, front to back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace valdex {

// One member of the tar: its name as stored, the offset of its first header
// block in the uncompressed tar (a pax extended header, when it has one) and
// its size.
struct IndexedMember {
    std::string name;
    std::uint64_t header_offset = 0;
    std::uint64_t size = 0;

    bool operator==(const IndexedMember&) const = default;
};

// A place where decoding may start: a zstd frame, at `compressed_offset` in
// the file, whose first decoded byte is at `decoded_offset` in the tar.
struct DecodeStart {
    std::uint64_t compressed_offset = 0;
    std::uint64_t decoded_offset = 0;

    bool operator==(const DecodeStart&) const = default;
};

struct MemberIndex {
    std::uint64_t archive_size = 0;  // bytes of the compressed file it describes
    // Ascending in both offsets, the first at 0 in both. Empty for xz, whose
    // own block index, at the end of the file, says where blocks start.
    std::vector<DecodeStart> starts;
    std::vector<IndexedMember> members;  // in archive order

    bool operator==(const MemberIndex&) const = default;
};

// An index file that can't be read or is not well-formed; its message says
// what is wrong.
class MemberIndexError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The name of the index of `archive`: beside it, "<archive name>.index".
std::filesystem::path member_index_path(const std::filesystem::path& archive);

// The bytes of the index file for `index`. Throws std::invalid_argument for
// an index that read_member_index would refuse (offsets out of order).
std::string serialize_member_index(const MemberIndex& index);

// The index held in `bytes`; throws MemberIndexError when they are not a
// whole, well-formed index (wrong kind, damaged, cut short, offsets out of
// order).
MemberIndex parse_member_index(std::string_view bytes);

// Reads the index file `file`. Throws MemberIndexError when it can't be read
// (missing included) or is not well-formed.
MemberIndex read_member_index(const std::filesystem::path& file);

}  // namespace valdex
