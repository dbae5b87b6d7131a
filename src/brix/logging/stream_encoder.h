// Compressed streams made piece by piece: bzip2 through libbz2 and gzip
// through zlib. Both formats allow several complete streams one after the
// other in one file, which is how log files are appended to.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace brix::logging {

// Receives compressed bytes as they become ready.
using ByteSink = std::function<void(std::string_view bytes)>;

class StreamEncoder {
  public:
    virtual ~StreamEncoder() = default;
    // Compresses `data`, handing finished output to `sink`.
    virtual void feed(std::string_view data, const ByteSink& sink) = 0;
    // Ends the stream and hands the rest to `sink`; the next feed starts a
    // new stream.
    virtual void finish(const ByteSink& sink) = 0;
};

// bzip2 with blocks of `block_size_100k` x 100 kB (1 to 9).
std::unique_ptr<StreamEncoder> make_bz2_encoder(int block_size_100k = 9);
// gzip (zlib's deflate with the gzip wrapper) at `level` (1 to 9).
std::unique_ptr<StreamEncoder> make_gzip_encoder(int level = 6);
// No compression: the data as it is.
std::unique_ptr<StreamEncoder> make_copy_encoder();

}  // namespace brix::logging
