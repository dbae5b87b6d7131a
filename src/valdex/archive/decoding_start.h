// Decoding a tar archive from within: what a decoder must read of the file
// to reach a given offset of the uncompressed tar without decoding what lies
// before it. A zstd archive starts at the frame the member index names; an
// xz archive at the block its own block index names, read as a stream of
// its own (the file's stream header, the blocks from that one on, and an
// index rebuilt for just those blocks), so that the decoder checks
// everything it decodes as it would for the whole file.
#pragma once

#include <cstdint>
#include <vector>

#include "brix/os/file.h"
#include "valdex/archive/archive_input.h"
#include "valdex/archive/archive_type.h"
#include "valdex/archive/member_index.h"

namespace valdex {

struct DecodingStart {
    std::vector<InputPiece> pieces;  // for the decoder's options
    std::uint64_t skip = 0;          // decoded bytes before the offset asked for
};

// Where to start decoding `archive` (open for reading, a tar of `type`
// TarXz or TarZstd) to reach `tar_offset`. Throws
// MemberIndexError when `index` does not fit the archive (another size, no
// decoding start for a zstd file, an xz file of several streams or whose
// block index can't be read).
DecodingStart decoding_start(ArchiveType type, brix::os::File& archive, const MemberIndex& index,
                             std::uint64_t tar_offset);

}  // namespace valdex
