// A bzip2-compressed log file that is always valid: records are gathered in
// memory and written as complete bzip2 streams, each with one write to a
// file opened for appending. A reader (or `bzip2 -t`) sees a file of whole
// streams at every moment, also after the process was killed; what it loses
// then is at most the records of the last moments (a batch not yet written).
//
// Compression runs on a thread of its own as the records come, so the
// logging thread only copies the text. A stream is written when it holds
// 1 MiB of records, when its oldest record has waited half a second, and on
// flush and close. A file that holds no stream yet gets an empty one when
// it is opened.
#pragma once

#include <filesystem>
#include <memory>

#include "brix/logging/log_stream.h"

namespace brix::logging {

// Opens `file` for appending a new stream (or, with `truncate`, empties it
// first). Throws brix::Error naming the file and the system's reason when
// it cannot be opened. A failure to write a batch is thrown by a later
// write, flush or close.
std::unique_ptr<LogStream> open_bz2_stream(const std::filesystem::path& file, bool truncate);

}  // namespace brix::logging
