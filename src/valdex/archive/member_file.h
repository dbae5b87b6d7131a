// One member file being written: its bytes go to a ReplacementFile and, as
// long as they come front to back, into an XXH64 hash, so that the file
// need not be read back to be checked, and a file whose content is not the
// listed one is never put in place.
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
    // most `max_size` bytes and, when `xxh64` is given, must hash to it
    // (XXH64 as lower-case hex). Throws DestinationError.
    MemberFile(DestinationTree::Place place, bool executable, std::string name,
               std::optional<std::uint64_t> max_size = std::nullopt,
               std::optional<std::string> xxh64 = std::nullopt);

    // Writes `size` bytes at `offset`. Throws MemberRefused, writing
    // nothing, when they would reach beyond `max_size`; DestinationError
    // when writing fails.
    void write(const void* data, std::size_t size, std::uint64_t offset);

    // Gives the file its final size (the bytes written, or `declared_size`
    // when that is more: a hole at the end), its time and its place.
    // Returns the content's hash and the file's identity when the bytes
    // came in one piece, none for a file with holes. Throws MemberRefused,
    // leaving the target alone, when `declared_size` is beyond `max_size`,
    // or when the content (holes read as zeros) does not hash to `xxh64` or
    // can't be known from the blocks (they overlap or go back);
    // DestinationError when writing fails.
    std::optional<WrittenContent> commit(std::optional<std::uint64_t> declared_size,
                                         std::optional<brix::os::FileTime> mtime);

  private:
    // Refuses the member when it reaches `end` bytes, more than it may have.
    void check_size(std::uint64_t end) const;
    // Feeds `size` zero bytes (a hole) to the hash.
    void hash_zeros(std::uint64_t size);
    // Refuses the member when its content of `size` bytes is not the listed one.
    void check_content(std::uint64_t size);

    std::optional<brix::os::ReplacementFile> file_;
    std::string name_;
    std::optional<std::uint64_t> max_size_;
    std::optional<std::string> xxh64_;
    brix::digest::Hash hash_;
    // The hash holds the content up to end_: every block so far started at
    // or after the end of the ones before (a gap is hashed as zeros only
    // when the content is to be checked, else the hash is given up).
    bool hashed_ = true;
    bool holes_ = false;     // some block started after the end of the ones before
    std::uint64_t end_ = 0;  // one past the last byte written
};

}  // namespace valdex
