// Writes the archive of a payload: a tar compressed with xz (multi-block) or
// zstd (independent frames), both for parallel decoding, or a 7z archive, one member per file,
// while hashing exactly the bytes that go into the archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "brix/os/file_time.h"
#include "qv/progress.h"
#include "valdex/archive/archive_type.h"

namespace valdex::pack {

// The compression levels an archive of type `kind` takes, and the one it has by default.
struct LevelRange {
    int lowest;
    int highest;
    int preset;
};
LevelRange level_range(ArchiveType kind);

// What was stored for one file.
struct PackedFile {
    std::uint64_t size = 0;
    std::string hash;          // XXH64 of the stored bytes, 16 lower-case hex digits
    brix::os::FileTime mtime;  // the file's modification time
};

class PayloadWriter {
  public:
    // Starts the archive `output` (created or replaced), compressed at
    // `level` (within level_range(kind); none: its preset). Throws brix::UserError.
    PayloadWriter(ArchiveType kind, const std::filesystem::path& output,
                  std::optional<int> level = std::nullopt);
    ~PayloadWriter();
    PayloadWriter(const PayloadWriter&) = delete;
    PayloadWriter& operator=(const PayloadWriter&) = delete;

    // Adds `source` as the member `name` ("/"-separated, UTF-8), calling
    // `advance` (when given) with the bytes of each piece read. Throws
    // brix::UserError naming `source` when it cannot be read or when it
    // changes while it is packed; the archive is then unusable.
    PackedFile add_file(const std::string& name, const std::filesystem::path& source,
                        const qv::AdvanceProgressFunction& advance = {});

    // Completes the archive, and for a tar writes its member index beside it
    // (see valdex/archive/member_index.h). Throws brix::UserError naming the
    // output.
    void finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace valdex::pack
