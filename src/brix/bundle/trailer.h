// The bundle trailer's byte layout (see bundle.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "brix/bundle/bundle.h"

namespace brix::bundle {

inline constexpr std::uint32_t FORMAT_VERSION = 1;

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
