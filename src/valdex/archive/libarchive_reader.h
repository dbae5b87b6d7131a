// An owned libarchive reader.
#pragma once

#include <archive.h>

#include <memory>

namespace valdex {

struct ArchiveReadFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadFree>;

}  // namespace valdex
