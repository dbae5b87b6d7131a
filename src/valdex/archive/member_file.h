// One member file being written: its bytes go to a ReplacementFile and, as
// long as they come front to back, into an XXH64 hash, so that the file
// need not be read back to be checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "brix/digest/hash.h"
#include "brix/os/replacement_file.h"
#include "valdex/archive/destination_tree.h"
#include "valdex/archive/extractor.h"

namespace valdex {

class MemberFile {
  public:
    // Creates the temporary sibling of the file at `place` (see
    // brix::os::ReplacementFile). Throws DestinationError.
    MemberFile(DestinationTree::Place place, bool executable);

    // Writes `size` bytes at `offset`. Throws DestinationError.
    void write(const void* data, std::size_t size, std::uint64_t offset);

    // Gives the file its final size (the bytes written, or `declared_size`
    // when that is more: a hole at the end), its time and its place.
    // Returns the content's hash and the file's identity when the bytes
    // came in one piece, none for a file with holes. Throws DestinationError.
    std::optional<WrittenContent> commit(std::optional<std::uint64_t> declared_size,
                                         std::optional<brix::os::FileTime> mtime);

  private:
    std::optional<brix::os::ReplacementFile> file_;
    brix::digest::Hash hash_;
    bool in_one_piece_ = true;  // every block so far followed the one before
    std::uint64_t end_ = 0;     // one past the last byte written
};

}  // namespace valdex
