// The bundle trailer's byte layout (see bundle.h), and the pieces of it that
// the member table's layout shares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "brix/bundle/bundle.h"

namespace brix::bundle {

// A table of members came later in the same version: the field that holds
// its size was reserved before, and readers of that time ignore it.
inline constexpr std::uint32_t FORMAT_VERSION = 1;

// "The program file EXE is damaged: ", which a damaged bundle's message
// goes on from; and what it says when the bundle's parts do not fill the file.
std::string damaged(const std::filesystem::path& exe);
inline constexpr const char* TRUNCATED = "its bundled resources are truncated or were extended";

namespace detail {
// `value` as `bytes` bytes, little-endian, at `out`; and back.
void put_le(unsigned char* out, std::uint64_t value, int bytes);
std::uint64_t get_le(const unsigned char* in, int bytes);
// XXH64 of `size` bytes at `data`, 16 lower-case hex digits.
std::string xxh64_hex(const void* data, std::size_t size);
}  // namespace detail

using TrailerBytes = std::array<unsigned char, TRAILER_SIZE>;

// The trailer for `where`.
TrailerBytes encode_trailer(const PayloadLocation& where);

// The payload location that `bytes`, read from the end of a file of
// `file_size` bytes, describes; nothing when `bytes` is no trailer at all.
// Throws BundleError naming `exe` for a damaged trailer, another format
// version, or a location that does not fit the file.
std::optional<PayloadLocation> decode_trailer(const TrailerBytes& bytes, std::uint64_t file_size,
                                              const std::filesystem::path& exe);

}  // namespace brix::bundle
