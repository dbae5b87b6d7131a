/*
 * Checks that XzFileWriter cuts its output into xz blocks of the configured size: it counts the
 * blocks that the xz command reports, and it checks that XzDecoder returns the data unchanged.
 */
#include "tools/pack/xz_file_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "support/child_process.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
#include "valdex/archive/xz_decoder.h"

namespace valdex::pack {
namespace {

std::string run_and_read(const std::string& command) {
    // If popen fails, the pointer is null, the loop does not run and the result is empty; pclose
    // runs through the deleter.
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    std::string out;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out;
}

TEST(XzFileWriter, WritesBlocksThatTheThreadedDecoderAndXzRead) {
    valdex::testing::TempDir tmp;
    // 800,000 bytes: a 300,000-byte part from random_bytes followed by 500,000 repeated bytes.
    const std::string data = valdex::testing::random_bytes(300'000, 31) + std::string(500'000, 'q');
    {
        XzFileWriter writer(tmp / "data.xz", {.block_size = 128 * 1024, .threads = 2, .preset = 1});
        // The 70,000-byte pieces are not aligned to 128 KiB, so blocks must span write calls; the
        // last piece is 30,000 bytes.
        for (std::size_t at = 0; at < data.size(); at += 70'000)
            writer.write(data.data() + at, std::min<std::size_t>(70'000, data.size() - at));
        writer.finish();
    }
    // xz --robot: the "stream" line's third field is the number of blocks.
    const std::string listing =
        run_and_read("xz --robot -lv " + valdex::testing::shell_quote(tmp / "data.xz"));
    const std::size_t stream = listing.find("\nstream\t");
    ASSERT_NE(stream, std::string::npos) << listing;
    // 800,000 / 131,072 is about 6.1, so there are six full blocks and one of 13,568 bytes: seven.
    EXPECT_EQ(std::stoi(listing.substr(listing.find('\t', stream + 8) + 1)),
              7);  // 800 kB / 128 KiB

    XzDecoder decoder(open_archive(tmp / "data.xz"), {.threads = 2});
    std::string decoded;
    for (auto chunk = decoder.next(); !chunk.empty(); chunk = decoder.next())
        decoded.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    // EXPECT_TRUE on == avoids printing 800 kB of data when it fails.
    EXPECT_TRUE(decoded == data);
}

}  // namespace
}  // namespace valdex::pack
