// A single-file program: resources appended to a copy of the executable as
// a payload (an uncompressed tar of the resource tree, its members mostly
// compressed archives already, then a table of its files) followed by a
// small trailer:
//
//   magic "VLDXBNDL", format version (u32), size of the member table (u32;
//   0: none), payload offset (u64), payload size (u64), XXH64 of the payload
//   (16 hex digits), XXH64 of the trailer's first 48 bytes (16 hex digits);
//   integers little-endian.
//
// The member table ends the payload, after the tar's end marker (where a
// reader of the tar alone never looks): for each file where its bytes lie
// in the payload and their XXH64, so that one file can be read or unpacked
// alone and checked (see member_table.h). The copy of the executable also
// says where its payload starts, in a marked block of its data
// (program_slot.h), so that a bundle cut short, whose trailer is gone, is
// known for a damaged bundle rather than taken for a program without one.
//
// Finding the payload costs one small read at the end of the file; the
// running program reads a file straight from the payload, or unpacks it on
// first use into a private temporary directory that is removed when the
// process ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    std::string hash;              // XXH64 of the payload, 16 lower-case hex digits
    std::uint32_t table_size = 0;  // the member table's bytes, at the payload's end; 0: none
    bool operator==(const PayloadLocation&) const = default;
};

// One file of a payload, as its member table lists it.
struct BundledFile {
    std::string name;          // "/"-separated, below the resource root
    std::uint64_t offset = 0;  // of its first byte, from the payload's start
    std::uint64_t size = 0;
    std::string hash;  // XXH64 of its bytes, 16 lower-case hex digits
    bool executable = false;
    bool operator==(const BundledFile&) const = default;
};

// Size of the trailer at the end of a bundled executable.
inline constexpr std::uint64_t TRAILER_SIZE = 64;

// The payload of `exe`, or nothing when it carries none. Throws
// BundleError when a trailer is there but damaged or does not fit the file,
// std::filesystem::filesystem_error when `exe` cannot be read.
std::optional<PayloadLocation> find_payload(const std::filesystem::path& exe);

// Writes `output`: the program part of `exe` (without any payload it
// already carries; where it marks its block for the payload's offset, that
// block filled in) followed by a payload of every regular file and
// directory below `resource_root` and its member table. The output appears
// whole or not at all. Throws brix::UserError naming the path that cannot
// be read or written, with the system's reason, a resource whose name is
// not plain ASCII or that is neither a file nor a directory, or an `exe`
// that is a damaged bundle itself.
void write_bundle(const std::filesystem::path& exe, const std::filesystem::path& resource_root,
                  const std::filesystem::path& output);

// Unpacks the payload at `where` in `exe` into the existing, empty
// `dest_dir` and checks it against its checksum. Throws BundleError when
// the payload is damaged or holds anything but plain files and directories
// with safe names, brix::os::OsError when `dest_dir` cannot be written.
void unpack_payload(const std::filesystem::path& exe, const PayloadLocation& where,
                    const std::filesystem::path& dest_dir);

// The files of the payload at `where` in `exe` as its member table lists
// them; nothing when it has no table (a payload bundled before there were
// tables: unpack_payload serves it). Throws BundleError when the table is
// damaged, std::filesystem::filesystem_error when `exe` cannot be read.
std::optional<std::vector<BundledFile>> read_member_table(const std::filesystem::path& exe,
                                                          const PayloadLocation& where);

// The bytes of `file`, one of the table of the payload at `where` in `exe`,
// read straight from `exe` and checked against its checksum. Throws
// BundleError when they are damaged.
std::string read_bundled_file(const std::filesystem::path& exe, const PayloadLocation& where,
                              const BundledFile& file);

// Writes `file` (as above) to the new file `target`, whose folder exists,
// checked against its checksum on the way: a damaged file is removed again.
// Throws BundleError when it is damaged, brix::os::OsError when `target`
// cannot be written.
void unpack_bundled_file(const std::filesystem::path& exe, const PayloadLocation& where,
                         const BundledFile& file, const std::filesystem::path& target);

// The resources of a bundle, each read straight from the program file or
// unpacked on first use into a private temporary directory (mode 0700) that
// is removed with this object; for the running program, when the process
// ends normally, also after an error or Ctrl+C. Directories that runs of
// bundled programs left behind when they were killed, and that no live
// process uses, are removed before the first file is unpacked. A file that
// cannot be written there is a brix::UserError naming the place and the
// reason. Used by one thread at a time.
class BundledResources {
  public:
    // The resources of `exe`, whose payload is at `where`. Throws
    // BundleError when its member table is damaged.
    BundledResources(std::filesystem::path exe, PayloadLocation where);
    ~BundledResources();
    BundledResources(const BundledResources&) = delete;
    BundledResources& operator=(const BundledResources&) = delete;

    // The bytes of the resource `name` ("/"-separated, below the resource
    // root), read straight from the program file (from its unpacked copy
    // when the payload has no member table). Throws BundleError when they
    // are damaged, an error that is no user error (brix::ValueError,
    // brix::os::OsError) when there is no such resource.
    std::string read(std::string_view name);
    // The resource `name` as a file, unpacked alone on first use. A name
    // that is no resource gives the path where it would be, which does not
    // exist (as beside a program that lacks it). Throws BundleError when it
    // is damaged.
    std::filesystem::path file(std::string_view name);
    // The directory with every resource unpacked (folders that hold no file
    // are not made). Throws BundleError when one is damaged.
    const std::filesystem::path& unpack_all();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The running program's bundled resources; nullptr when it carries no
// payload. Throws BundleError when its payload is damaged: its trailer, or
// the trailer its program part says it has, cut off, altered or not
// matching the file.
BundledResources* running_bundle();

// The running program's resource directory when it is a bundle, with every
// resource unpacked (running_bundle()->unpack_all()); nothing when it
// carries no payload. Throws as above.
const std::optional<std::filesystem::path>& bundled_resource_dir();

}  // namespace brix::bundle
