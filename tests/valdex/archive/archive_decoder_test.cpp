// The decoders of compressed tar archives: the same bytes whatever the
// threads, and a clear error for a damaged file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include "support/child_process.h"
#include "support/expect_throw.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
#include "valdex/archive/archive_error.h"
#include "valdex/archive/xz_decoder.h"
#include "valdex/archive/zstd_decoder.h"

namespace fs = std::filesystem;

namespace valdex {
namespace {

using ::testing::HasSubstr;
using testing::read_file;
using testing::shell_quote;

// Pulls chunks until the first empty one, which is taken as the end of the stream. An empty chunk
// returned too early would stop the loop and show up as a size mismatch in the callers. Afterwards
// it checks that every byte of the file was counted as read, so any trailing bytes the decoder
// left unread fail the test.
std::string decode_all(ArchiveDecoder& decoder, const fs::path& file) {
    std::string out;
    for (auto chunk = decoder.next(); !chunk.empty(); chunk = decoder.next())
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    EXPECT_TRUE(decoder.next().empty()) << "the end stays the end";
    EXPECT_EQ(decoder.compressed_bytes_read(), fs::file_size(file));
    return out;
}

// The options type chooses the decoder. Each overload opens the file itself and hands the opened
// archive to its decoder.
std::string decode_all(const fs::path& file, XzDecoderOptions options) {
    XzDecoder decoder(open_archive(file), options);
    return decode_all(decoder, file);
}

std::string decode_all(const fs::path& file, ZstdDecoderOptions options) {
    ZstdDecoder decoder(open_archive(file), options);
    return decode_all(decoder, file);
}

// Also the test to run under ThreadSanitizer (the tsan preset): several
// blocks decoded on worker threads while this thread takes the output.
TEST(XzDecoder, SingleAndMultiBlockStreamsDecodeToTheSameBytes) {
    testing::TempDir tmp;
    // 1 MiB of incompressible random bytes (seed 7) followed by 3 MiB of one repeated byte, 4 MiB
    // in all. With --block-size=262144 the multithreaded xz run splits this into 4 MiB / 256 KiB =
    // 16 blocks.
    std::string original = testing::random_bytes(1 << 20, 7) + std::string(3 << 20, 'x');
    testing::write_file(tmp / "data", original);
    struct Case {
        const char* xz_options;
        unsigned threads;
    };
    // The first case is written by xz -T1, which puts everything in one block. The other three
    // share one multi-block file and decode it with 2, 4 and 1 threads, and all four must give
    // back the same bytes.
    const Case cases[] = {{"-1 -T1", 0},
                          {"-1 -T2 --block-size=262144", 2},
                          {"-1 -T2 --block-size=262144", 4},
                          {"-1 -T2 --block-size=262144", 1}};
    for (const Case& c : cases) {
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
    // Dropping only the last byte damages the end of the stream but leaves all of the data before
    // it intact.
    fs::resize_file(tmp / "d.xz", fs::file_size(tmp / "d.xz") - 1);
    EXPECT_THROW_THAT(
        decode_all(tmp / "d.xz", XzDecoderOptions{}), ArchiveError,
        [&](const ArchiveError& e) { EXPECT_THAT(e.message(), HasSubstr("truncated")); });
}

// One zstd frame of `data`; `known_size`: its header states the size.
std::string zstd_frame(const std::string& data, bool known_size, int level = 1) {
    // The checksum flag adds a content checksum to each frame. This is what lets a flipped bit in
    // the data be reported as corrupt.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    // ZSTD_compressBound is large enough for the worst case, so the single ZSTD_e_end call in the
    // known-size branch can finish the whole frame in one go.
    std::string frame(ZSTD_compressBound(data.size()) + 64, '\0');
    ZSTD_outBuffer out{frame.data(), frame.size(), 0};
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    if (known_size) {
        // Handing over all the input together with ZSTD_e_end lets the encoder write the content
        // size into the frame header.
        ZSTD_compressStream2(context, &out, &in, ZSTD_e_end);
    } else {
        // Given in two calls, the size is never known to the encoder.
        ZSTD_compressStream2(context, &out, &in, ZSTD_e_continue);
        ZSTD_inBuffer none{nullptr, 0, 0};
        // ZSTD_compressStream2 returns 0 only once the frame is completely flushed. Until then the
        // loop keeps calling with empty input.
        while (ZSTD_compressStream2(context, &out, &none, ZSTD_e_end) != 0) {
        }
    }
    ZSTD_freeCCtx(context);
    // Trims the buffer down to the bytes the encoder actually wrote.
    frame.resize(out.pos);
    return frame;
}

// A frame the decoder skips: 8 bytes of header, then `size` bytes.
std::string skippable_frame(std::size_t size) {
    // This is the zstd skippable-frame magic number, stored in little-endian order.
    std::string frame = "\x50\x2a\x4d\x18";
    // The size is written as four little-endian bytes. For example, 1000 (0x3E8) becomes E8 03 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>((size >> shift) & 0xff);
    return frame + std::string(size, 's');
}

// Also a test to run under ThreadSanitizer: frames decoded on worker
// threads while this thread takes them.
TEST(ZstdDecoder, FramesOfEveryKindDecodeInFileOrder) {
    testing::TempDir tmp;
    const std::string random = testing::random_bytes(300'000, 9);
    // Frames of 70,000 bytes, 0 bytes, 100,000 bytes and 730,000 bytes (600,000 'z' plus the last
    // 130,000 random bytes). Together they hold 900,000 bytes, and the unknown-size tail brings
    // the total to 1,200,000.
    const std::string parts[] = {random.substr(0, 70'000), "", random.substr(70'000, 100'000),
                                 std::string(600'000, 'z') + random.substr(170'000)};
    std::string original;
    std::string file;
    for (const std::string& part : parts) {
        original += part;
        file += zstd_frame(part, true);
    }
    // A frame whose size is not stated, and one beyond what the small budget decodes whole.
    file += skippable_frame(1000) + zstd_frame(random, false);
    original += random;
    testing::write_file(tmp / "data.zst", file);
    struct Case {
        unsigned threads;
        std::uint64_t memory_limit;
    };
    // The third case uses a budget of 1 MiB instead of 64 MiB, alongside a thread count that the
    // other cases do not use.
    for (const Case c : {Case{1, 64 << 20}, Case{2, 64 << 20}, Case{3, 1 << 20}}) {
        SCOPED_TRACE("threads " + std::to_string(c.threads) + ", budget " +
                     std::to_string(c.memory_limit));
        // Pieces of 100,000 bytes are smaller than most of the frames, so larger frames arrive in
        // several pieces.
        const std::string decoded =
            decode_all(tmp / "data.zst", ZstdDecoderOptions{.threads = c.threads,
                                                            .memory_limit = c.memory_limit,
                                                            .piece_size = 100'000});
        EXPECT_TRUE(decoded == original) << "sizes " << decoded.size() << " " << original.size();
    }
}

TEST(ZstdDecoder, DamagedFilesAreErrorsNamingTheFile) {
    testing::TempDir tmp;
    const std::string data = testing::random_bytes(200'000, 11);
    const std::string frames =
        zstd_frame(data.substr(0, 100'000), true) + zstd_frame(data.substr(100'000), true);
    std::string flipped = frames;
    // The flipped bit lies 1000 bytes before the end, inside the second frame.
    flipped[frames.size() - 1000] ^= 0x20;
    // At level 19 a frame of unknown size has an 8 MiB window: more than a budget of 1 MiB.
    const std::string wide = zstd_frame(data, false, 19);
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
        // Every case uses a 64 MiB budget unless it sets its own.
        std::uint64_t memory_limit = 64 << 20;
    };
    // Three bytes is fewer than the four-byte frame magic, so the file ends inside the header.
    const Case cases[] = {
        {"cut in the second frame", frames.substr(0, frames.size() - 10), "truncated"},
        {"cut in a header", frames.substr(0, 3), "truncated"},
        {"cut in a frame of unknown size", wide.substr(0, wide.size() / 2), "truncated"},
        {"a flipped bit", flipped, "corrupt"},
        {"not zstd", "plain text", "not in the zstd format"},
        {"other bytes after the frames", frames + "plain text", "not in the zstd format"},
        {"empty", "", "the file is empty"},
        {"a window beyond the budget", wide, "needs more memory", 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::write_file(tmp / "d.zst", c.bytes);
        EXPECT_THROW_THAT(
            decode_all(tmp / "d.zst", ZstdDecoderOptions{.memory_limit = c.memory_limit}),
            ArchiveError, [&](const ArchiveError& e) {
                // Each error message must name the file that was being decoded.
                EXPECT_THAT(e.message(), HasSubstr((tmp / "d.zst").string()));
                EXPECT_THAT(e.message(), HasSubstr(c.reason));
            });
    }
    // The same wide frame that was refused under the 1 MiB budget decodes correctly with the
    // default options. This shows the refusal came from the budget, not from the frame itself.
    testing::write_file(tmp / "d.zst", wide);
    EXPECT_TRUE(decode_all(tmp / "d.zst", ZstdDecoderOptions{}) == data);
}

}  // namespace
}  // namespace valdex
