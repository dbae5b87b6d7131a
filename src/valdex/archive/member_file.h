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
    // brix::os::ReplacementFile) for the member `name`, which may have at
    // most `max_size` bytes. Throws DestinationError.
    MemberFile(DestinationTree::Place place, bool executable, std::string name,
               std::optional<std::uint64_t> max_size = std::nullopt);

    // Writes `size` bytes at `offset`. Throws MemberRefused, writing
    // nothing, when they would reach beyond `max_size`; DestinationError
    // when writing fails.
    void write(const void* data, std::size_t size, std::uint64_t offset);

    // Gives the file its final size (the bytes written, or `declared_size`
    // when that is more: a hole at the end), its time and its place.
    // Returns the content's hash and the file's identity when the bytes
    // came in one piece, none for a file with holes. Throws MemberRefused,
    // leaving the target alone, when `declared_size` is beyond `max_size`;
    // DestinationError when writing fails.
    std::optional<WrittenContent> commit(std::optional<std::uint64_t> declared_size,
                                         std::optional<brix::os::FileTime> mtime);

  private:
    // Refuses the member when it reaches `end` bytes, more than it may have.
    void check_size(std::uint64_t end) const;

    std::optional<brix::os::ReplacementFile> file_;
    std::string name_;
    std::optional<std::uint64_t> max_size_;
    brix::digest::Hash hash_;
    bool in_one_piece_ = true;  // every block so far followed the one before
    std::uint64_t end_ = 0;     // one past the last byte written
};

}  // namespace valdex
