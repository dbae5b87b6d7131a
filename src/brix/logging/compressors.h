// What a time-rotating handler does with a rotated file: compress it (bzip2,
// gzip or not at all), with each line passed through a line processor on
// the way. Configurations choose them by name.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "brix/logging/stream_encoder.h"

namespace brix::logging {

// Turns one line (without its line end) into the line to keep.
using LineProcessor = std::function<std::string(std::string_view line)>;

class Compressor {
  public:
    Compressor(std::string ext, std::function<std::unique_ptr<StreamEncoder>()> make_encoder)
        : ext_(std::move(ext)), make_encoder_(std::move(make_encoder)) {}

    // The extension its files get: ".bz2", ".gz", or "" without compression.
    const std::string& ext() const { return ext_; }
    // Stores the content of `source` (each line through `line_processor`
    // when one is given) compressed as `destination` + ext(), then deletes
    // `source`. A file of that name keeps its content: the new stream is
    // added after it. The result is made under a temporary name and renamed,
    // so a crash leaves either the earlier file or the whole new one. Throws
    // brix::Error naming the file, or brix::UserBreak at Ctrl+C; `source`
    // stays then.
    void compress(const std::filesystem::path& source, const std::filesystem::path& destination,
                  const LineProcessor& line_processor = nullptr) const;

  private:
    std::string ext_;
    std::function<std::unique_ptr<StreamEncoder>()> make_encoder_;
};

// Makes a compressor; what the compressor factory hands out.
using CompressorConstructor = std::function<Compressor()>;

// The compressor factory: "bz2" or "bzip2" (also when `compression` is
// absent), "gz" or "gzip", "none" or "" (rotated files stay plain). Throws
// brix::UserValueError for any other name.
CompressorConstructor compressor_factory(const std::optional<std::string>& compression);

}  // namespace brix::logging
