/*
 * Checks that ZstdFileWriter writes one zstd frame per frame_size bytes of input, each stating its
 * decoded size. The frames are walked with the zstd library, and ZstdDecoder must read them back
 * in order. An empty writer must still leave a valid file.
 */
#include "tools/pack/zstd_file_writer.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include "support/file_io.h"
#include "support/temp_dir.h"
#include "valdex/archive/zstd_decoder.h"

namespace valdex::pack {
namespace {

// The decoded size each frame of `file` states, in order.
std::vector<unsigned long long> frame_sizes(const std::string& file) {
    std::vector<unsigned long long> sizes;
    // Each step reads the frame's declared content size, then skips ahead by the frame's
    // compressed length to reach the next frame.
    for (std::size_t at = 0; at < file.size();) {
        sizes.push_back(ZSTD_getFrameContentSize(file.data() + at, file.size() - at));
        const std::size_t size = ZSTD_findFrameCompressedSize(file.data() + at, file.size() - at);
        // On an error the walk stops, since a bad size would leave at where it is and loop for
        // ever.
        if (ZSTD_isError(size)) {
            ADD_FAILURE() << ZSTD_getErrorName(size);
            break;
        }
        at += size;
    }
    return sizes;
}

std::string decode(const std::filesystem::path& file) {
    ZstdDecoder decoder(open_archive(file), {.threads = 2});
    std::string decoded;
    for (auto chunk = decoder.next(); !chunk.empty(); chunk = decoder.next())
        decoded.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return decoded;
}

TEST(ZstdFileWriter, WritesFramesOfTheirSizeThatTheDecoderReadsInOrder) {
    valdex::testing::TempDir tmp;
    const std::string data = valdex::testing::random_bytes(300'000, 31) + std::string(500'000, 'q');
    {
        // Three threads may finish frames out of order, yet the file must hold them in input
        // order.
        ZstdFileWriter writer(tmp / "data.zst",
                              {.frame_size = 128 * 1024, .level = 3, .threads = 3});
        for (std::size_t at = 0; at < data.size(); at += 70'000)
            writer.write(data.data() + at, std::min<std::size_t>(70'000, data.size() - at));
        writer.finish();
    }
    // Six frames of 131,072 bytes make 786,432, and 800,000 − 786,432 leaves 13,568 for the last
    // frame.
    const std::vector<unsigned long long> expected = {131072, 131072, 131072, 131072,
                                                      131072, 131072, 13568};  // 800 kB
    EXPECT_EQ(frame_sizes(valdex::testing::read_file(tmp / "data.zst")), expected);
    EXPECT_TRUE(decode(tmp / "data.zst") == data);

    // Nothing written is still a zstd file: one empty frame.
    ZstdFileWriter(tmp / "empty.zst").finish();
    EXPECT_EQ(frame_sizes(valdex::testing::read_file(tmp / "empty.zst")),
              std::vector<unsigned long long>{0});
    // The single empty frame decodes to nothing.
    EXPECT_EQ(decode(tmp / "empty.zst"), "");
}

}  // namespace
}  // namespace valdex::pack
