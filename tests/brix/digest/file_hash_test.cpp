/*
 * Checks that file_hash gives the same digest as digest::new_hash over the same bytes held in
 * memory. Each test writes its input into a temporary directory through the fixture, then compares
 * the two digests as hex strings. The file sizes sit on both sides of HASH_BUFFER_SIZE and of
 * 131072, so the chunked reading is checked at every boundary. The tests also cover a prefix
 * hashed before the file, update_hash_with_stream starting at the stream's current position, and
 * read failures that surface as filesystem_error.
 */
#include "brix/digest/file_hash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "brix/digest/hash.h"
#include "brix/digest/update_hash.h"
#include "support/temp_dir.h"

namespace brix::filetools {
namespace {

namespace fs = std::filesystem;

class FileHashTest : public testing::Test {
  protected:
    // Writes in binary mode so the bytes reach the file untranslated. The temporary stream is
    // closed at the end of the statement, so the file is complete before its path is returned.
    fs::path write(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    valdex::testing::TempDir tmp_;
    // This works only because dir_ is declared after tmp_, so tmp_ is already built when path() is
    // called.
    fs::path dir_ = tmp_.path();
};

// Content that differs at every position, so a dropped or repeated chunk shows.
std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    // Folds each index into one byte, so neighbouring bytes differ: i = 1 gives 7919 >> 3 = 989,
    // stored as 989 mod 256 = 221; i = 2 gives 1979, stored as 187.
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7919) >> 3);
    return s;
}

TEST_F(FileHashTest, EmptyFileHasTheDigestOfNoInput) {
    EXPECT_EQ(file_hash(write("empty", "")), "ef46db3751d8e999");
}

TEST_F(FileHashTest, SizesAroundTheBufferHashLikeTheWholeContent) {
    const std::size_t buf = digest::HASH_BUFFER_SIZE;
    // Covers one byte, the sizes around 131072, the sizes around the buffer size, and several full
    // buffers plus a 5-byte tail.
    for (const std::size_t size : {std::size_t{1}, std::size_t{131071}, std::size_t{131072},
                                   std::size_t{131073}, buf - 1, buf, buf + 1, 3 * buf + 5}) {
        const std::string content = pattern(size);
        const fs::path path = write("f" + std::to_string(size), content);
        // With no algorithm given, the result must equal the xxh64 digest. The size is streamed on
        // failure to name the case.
        EXPECT_EQ(file_hash(path), digest::new_hash("xxh64", content).hexdigest()) << size;
        EXPECT_EQ(file_hash(path, "xxh3_128"), digest::new_hash("xxh3_128", content).hexdigest())
            << size;
    }
}

TEST_F(FileHashTest, DataIsAPrefixOfTheHashedContent) {
    const fs::path path = write("f", "cdef");
    // The data argument is hashed before the file's bytes, so "ab" followed by "cdef" hashes as
    // "abcdef".
    EXPECT_EQ(file_hash(path, "xxh64", "ab"), digest::new_hash("xxh64", "abcdef").hexdigest());
    EXPECT_EQ(file_hash(path, "xxh64", ""), file_hash(path));
}

TEST_F(FileHashTest, StreamHashesTheRestOfTheStream) {
    // Two full buffers plus a 17-byte remainder.
    const std::string content = pattern(digest::HASH_BUFFER_SIZE * 2 + 17);
    std::istringstream stream(content);
    // Skipping five characters checks that hashing starts at the stream's position, not at its
    // beginning.
    stream.ignore(5);
    digest::Hash hash = digest::new_hash("xxh64");
    digest::update_hash_with_stream(hash, stream);
    EXPECT_EQ(hash.hexdigest(), digest::new_hash("xxh64", content.substr(5)).hexdigest());
}

TEST_F(FileHashTest, UnreadableFilesFailNamingThePathAndReason) {
    const fs::path missing = dir_ / "missing.bin";
    EXPECT_THAT([&] { file_hash(missing); },
                testing::ThrowsMessage<fs::filesystem_error>(
                    testing::AllOf(testing::HasSubstr("No such file or directory"),
                                   testing::HasSubstr(missing.string()))));
    // Opening a directory must fail with the operating system's reason as well.
    EXPECT_THAT([&] { file_hash(dir_); },
                testing::ThrowsMessage<fs::filesystem_error>(testing::HasSubstr("Is a directory")));
}

}  // namespace
}  // namespace brix::filetools
