// The file a compressor writes: created (or truncated) with the packer's
// message, written whole, closed with late write errors reported; and the
// interface the tar writer hands its bytes to, whichever the compression.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "brix/os/file.h"
#include "valdex/archive/member_index.h"

namespace valdex::pack {

// A tar stream's compressor (XzFileWriter, ZstdFileWriter).
class CompressedWriter {
  public:
    virtual ~CompressedWriter() = default;
    // Compresses `size` more bytes. Throws brix::UserError naming the file.
    virtual void write(const void* data, std::size_t size) = 0;
    // Ends the stream and closes the file; nothing may be written afterwards.
    virtual void finish() = 0;
    // Once finished, where in the file decoding may start, for the member
    // index; empty when the file itself says where (xz's block index).
    virtual std::vector<DecodeStart> decode_starts() const { return {}; }
};

class CompressedOutput {
  public:
    // Creates (or truncates) `file`; throws brix::UserError naming it.
    explicit CompressedOutput(const std::filesystem::path& file);

    // Writes all of `data`; throws brix::UserError naming the file.
    void write(const void* data, std::size_t size);
    // Closes the file; throws brix::UserError naming it for a late write error.
    void close();

    // Throws brix::UserError "Cannot write FILE[: WHAT]". WHAT carries the
    // system's reason rather than a cause: a user error with a system error
    // as its cause would be reported as an unexpected one.
    [[noreturn]] void fail(const std::string& what = {}) const;

  private:
    std::filesystem::path path_;
    brix::os::File file_;
};

}  // namespace valdex::pack
