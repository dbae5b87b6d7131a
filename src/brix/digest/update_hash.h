// Feeding whole streams and files into a hash object, a large buffer at a time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <istream>

#include "brix/digest/hash.h"
#include "brix/os/file.h"

namespace brix::digest {

// Bytes read per step. Large enough that system calls and hash set-up cost
// nothing next to the hashing itself, small enough to stay in cache.
inline constexpr std::size_t HASH_BUFFER_SIZE = 256 * 1024;

// Feeds the rest of `stream` into `hash`. Throws std::ios_base::failure when
// the stream reports a read error.
void update_hash_with_stream(Hash& hash, std::istream& stream);

// Feeds the whole content of `filename` into `hash`, reading it unbuffered
// through one buffer. Throws std::filesystem::filesystem_error naming the
// file and the system's reason when it can't be opened or read; raises
// brix::UserBreak between reads after Ctrl+C.
void update_hash_with_file(Hash& hash, const std::filesystem::path& filename);
// The same for the rest of the open `file`.
void update_hash_with_file(Hash& hash, os::File& file);

}  // namespace brix::digest
