// The byte layout of a payload's member table (see bundle.h): one entry per
// file of the resource tree, in payload order, integers little-endian:
//
//   magic "VLDXRSRC", number of files (u32), then per file: name length
//   (u32), the name, flags (u32; 1: executable), offset of its first byte
//   from the payload's start (u64), size (u64), XXH64 of its bytes (16 hex
//   digits); then the XXH64 of everything before it (16 hex digits).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "brix/bundle/bundle.h"

namespace brix::bundle {

// The table of `files`.
std::string encode_member_table(const std::vector<BundledFile>& files);

// The files that the table `bytes` lists, each of them within the first
// `files_end` bytes of its payload. Throws BundleError naming `exe` for a
// table that is damaged or lists a file with an unsafe name (see
// is_safe_name), twice, or outside those bytes.
std::vector<BundledFile> decode_member_table(std::string_view bytes, std::uint64_t files_end,
                                             const std::filesystem::path& exe);

// Whether `name` may name a resource: plain ASCII, relative, without ".."
// and without what Windows reads as a separator or a drive.
bool is_safe_name(std::string_view name);

}  // namespace brix::bundle
