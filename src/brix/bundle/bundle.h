// A single-file program: resources appended to a copy of the executable as
// a payload (an uncompressed tar of the resource tree; its members are
// mostly compressed archives already) followed by a small trailer:
//
//   magic "VLDXBNDL", format version (u32), reserved (u32), payload offset
//   (u64), payload size (u64), XXH64 of the payload (16 hex digits), XXH64 of
//   the trailer's first 48 bytes (16 hex digits); integers little-endian.
//
// Finding the payload costs one small read at the end of the file; the
// running program unpacks it once into a private temporary directory that
// is removed when the process ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "brix/errors/user_error.h"

namespace brix::bundle {

// A bundle that is damaged (truncated, altered) or of an unknown format:
// the user's copy of the program is bad and must be replaced.
class BundleError : public UserError {
  public:
    using UserError::UserError;
    std::string type_name() const override { return "BundleError"; }
};

// Where the payload sits in a bundled executable.
struct PayloadLocation {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::string hash;  // XXH64 of the payload, 16 lower-case hex digits
    bool operator==(const PayloadLocation&) const = default;
};

// Size of the trailer at the end of a bundled executable.
inline constexpr std::uint64_t TRAILER_SIZE = 64;

// The payload of `exe`, or nothing when it carries none. Throws
// BundleError when a trailer is there but damaged or does not fit the file,
// std::filesystem::filesystem_error when `exe` cannot be read.
std::optional<PayloadLocation> find_payload(const std::filesystem::path& exe);

// Writes `output`: the program part of `exe` (without any payload it
// already carries) followed by a payload of every regular file and directory
// below `resource_root`. The output appears whole or not at all. Throws
// brix::UserError naming the path that cannot be read or written, or a
// resource whose name is not plain ASCII or that is neither a file nor a
// directory.
void write_bundle(const std::filesystem::path& exe, const std::filesystem::path& resource_root,
                  const std::filesystem::path& output);

// Unpacks the payload at `where` in `exe` into the existing, empty
// `dest_dir` and checks it against its checksum. Throws BundleError when
// the payload is damaged or holds anything but plain files and directories
// with safe names, brix::os::OsError when `dest_dir` cannot be written.
void unpack_payload(const std::filesystem::path& exe, const PayloadLocation& where,
                    const std::filesystem::path& dest_dir);

// The running program's resource directory when it is a bundle: unpacked on
// the first call into a private temporary directory (mode 0700) that is
// removed when the process ends normally, also after an error or Ctrl+C.
// Directories that runs of bundled programs left behind when they were
// killed, and that no live process uses, are removed first. Nothing when
// the program carries no payload. Throws BundleError as above, and
// brix::UserError naming the place when the resources cannot be written.
const std::optional<std::filesystem::path>& bundled_resource_dir();

}  // namespace brix::bundle
