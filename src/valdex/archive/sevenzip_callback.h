// What the 7z extraction reports while it unpacks an archive, and the
// report that drives a progress display from it.
#pragma once

#include <cstdint>
#include <string_view>

#include "valdex/archive/extractor.h"

namespace valdex {

// The reports of extract_7z_archive, made on the thread that called it, in
// this order: report_start_preparation once the archive is open; for each
// file member report_start, report_update for each block of its data as it
// is decoded, then report_end; report_warning for each member refused (a
// link, an unsafe or unlisted name, ...), with the reason; report_postprocess
// once every member is written. Each does nothing unless overridden.
class ExtractCallback {
  public:
    virtual ~ExtractCallback() = default;

    virtual void report_start_preparation() {}
    // A file member begins: its name and the size its header gives (0 when none).
    virtual void report_start(std::string_view /*processing_file_path*/,
                              std::uint64_t /*processing_bytes*/) {}
    virtual void report_update(std::uint64_t /*decompressed_bytes*/) {}
    // A file member's data is all decoded and handed to the writer, `wrote_bytes` of it.
    virtual void report_end(std::string_view /*processing_file_path*/,
                            std::uint64_t /*wrote_bytes*/) {}
    virtual void report_warning(std::string_view /*message*/) {}
    virtual void report_postprocess() {}
};

// Advances a progress display once per finished member: by the member's
// bytes, or with `bytes_as_steps` false by one member. The other reports
// leave it where it is.
class UpdateProgressCallback : public ExtractCallback {
  public:
    explicit UpdateProgressCallback(ProgressFunction update, bool bytes_as_steps = true)
        : update_(std::move(update)), bytes_as_steps_(bytes_as_steps) {}

    void report_end(std::string_view processing_file_path, std::uint64_t wrote_bytes) override;

  private:
    ProgressFunction update_;
    bool bytes_as_steps_;
};

}  // namespace valdex
