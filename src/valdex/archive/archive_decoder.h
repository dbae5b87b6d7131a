// A compressed archive file decoded ahead of its reader: what the tar reader
// takes its bytes from, whichever compression the file has (XzDecoder,
// ZstdDecoder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace valdex {

class ArchiveDecoder {
  public:
    virtual ~ArchiveDecoder() = default;

    // The next decoded bytes, valid until the next call; empty at the end of
    // the data. Throws ArchiveError naming the file for a read error, bad
    // data or a truncated file, once the bytes decoded before it are taken.
    virtual std::span<const std::byte> next() = 0;

    // Compressed bytes read from the file so far (decoding reads ahead).
    virtual std::uint64_t compressed_bytes_read() const = 0;
};

}  // namespace valdex
