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
//
// A stream that the file does not take whole (a full disk) is cut off
// again, so the file still ends with its last whole stream. A file found
// not to end with a whole stream when it is opened for appending (cut by a
// crash or an older program, or no bzip2 file at all) is renamed to
// F.damaged (F.damaged.1... when that exists), with a warning on the
// error-report stream, and a new file is started: records appended after
// the damage would be unreadable.
#pragma once

#include <filesystem>
#include <memory>

#include "brix/logging/log_stream.h"

namespace brix::logging {

// Opens `file` for appending a new stream (or, with `truncate`, empties it
// first). Throws brix::Error naming the file and the system's reason when
// it cannot be opened. A failure to write a batch is thrown by a later
// write, flush or close, as LogFileWriteError.
std::unique_ptr<LogStream> open_bz2_stream(const std::filesystem::path& file, bool truncate);

}  // namespace brix::logging
