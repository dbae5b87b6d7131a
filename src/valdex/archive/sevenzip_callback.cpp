/*
 * Advances the progress display once per finished member, either by its written bytes or by one.
 */
#include "valdex/archive/sevenzip_callback.h"

namespace valdex {

void UpdateProgressCallback::report_end(std::string_view /*processing_file_path*/,
                                        std::uint64_t wrote_bytes) {
    if (update_) update_(bytes_as_steps_ ? static_cast<std::int64_t>(wrote_bytes) : 1);
}

}  // namespace valdex
