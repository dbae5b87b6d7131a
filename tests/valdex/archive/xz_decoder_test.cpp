/*
 * Tests the XZ decoder by compressing files with the xz command-line tool and decoding them back.
 * decode_all drains next() until it returns an empty chunk, then checks that the end repeats and
 * that every compressed byte was consumed. The tests compare its result with the input bytes, or
 * expect an ArchiveError for a cut stream.
 */
#include "valdex/archive/xz_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/expect_throw.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
#include "valdex/archive/archive_error.h"

namespace fs = std::filesystem;

namespace valdex {
namespace {

using testing::read_file;
using testing::shell_quote;

// Appends chunks until next() returns an empty one, which marks the end. One more call must also
// be empty. compressed_bytes_read must equal the file size, so a decoder that stops before the
// file's last byte fails here even when its output is right.
std::string decode_all(const fs::path& file, XzDecoderOptions options) {
    XzDecoder decoder(file, options);
    std::string out;
    for (auto chunk = decoder.next(); !chunk.empty(); chunk = decoder.next())
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    EXPECT_TRUE(decoder.next().empty()) << "the end stays the end";
    EXPECT_EQ(decoder.compressed_bytes_read(), fs::file_size(file));
    return out;
}

// Also the test to run under ThreadSanitizer (the tsan preset): several
// blocks decoded on worker threads while this thread takes the output.
TEST(XzDecoder, SingleAndMultiBlockStreamsDecodeToTheSameBytes) {
    testing::TempDir tmp;
    // 1 << 20 bytes (1 MiB) from random_bytes, which compress poorly, then 3 MiB of 'x', which
    // compress to almost nothing. That makes 4 MiB, so 262144-byte blocks split it into 16 blocks.
    std::string original = testing::random_bytes(1 << 20, 7) + std::string(3 << 20, 'x');
    testing::write_file(tmp / "data", original);
    struct Case {
        const char* xz_options;
        unsigned threads;
    };
    // The first case writes a single-block stream and decodes it with threads 0. The other cases
    // decode one multi-block stream with 2, 4 and 1 threads, and each must give the same bytes.
    const Case cases[] = {{"-1 -T1", 0},
                          {"-1 -T2 --block-size=262144", 2},
                          {"-1 -T2 --block-size=262144", 4},
                          {"-1 -T2 --block-size=262144", 1}};
    for (const Case& c : cases) {
        // Names the xz options and thread count in every failure, since all cases share one test.
        SCOPED_TRACE(std::string(c.xz_options) + ", threads " + std::to_string(c.threads));
        testing::run_command("xz -c " + std::string(c.xz_options) + " " +
                             shell_quote(tmp / "data") + " > " + shell_quote(tmp / "data.xz"));
        const std::string decoded =
            decode_all(tmp / "data.xz", {.threads = c.threads, .output_buffer_size = 100'000});
        EXPECT_TRUE(decoded == original) << "sizes " << decoded.size() << " " << original.size();
    }
}

TEST(XzDecoder, TruncatedStreamIsAnError) {
    testing::TempDir tmp;
    testing::write_file(tmp / "data", std::string(100'000, 'y'));
    testing::run_command("xz -c " + shell_quote(tmp / "data") + " > " + shell_quote(tmp / "d.xz"));
    // Dropping the last byte cuts the end of the stream, so decode_all must throw before it
    // returns any decoded data.
    fs::resize_file(tmp / "d.xz", fs::file_size(tmp / "d.xz") - 1);
    EXPECT_THROW_THAT(decode_all(tmp / "d.xz", {}), ArchiveError, [&](const ArchiveError& e) {
        EXPECT_THAT(e.message(), ::testing::HasSubstr("truncated"));
    });
}

}  // namespace
}  // namespace valdex
