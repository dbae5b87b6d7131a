#include "brix/index/hash_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace brix {
namespace {

// Keys whose hashes share their high half are told apart by the caller's
// check alone, and every entry is still found after the index has grown.
TEST(HashIndexTest, FindsEveryEntryThroughCollisionsAndGrowth) {
    std::vector<std::uint64_t> keys;
    for (std::uint64_t i = 0; i < 5000; ++i) keys.push_back(i * 7919);
    // Every fourth key's hash has the same high half as the one before it.
    const auto hash_of = [](std::uint64_t key) {
        return ((key / 4) * 0x9E37'79B9'7F4A'7C15) ^ (key % 4 == 3 ? 0 : key);
    };
    HashIndex index;
    for (std::size_t n = 0; n < keys.size(); ++n) {
        index.insert(n, hash_of(keys[n]));
        ASSERT_EQ(index.size(), n + 1);
    }
    for (std::size_t n = 0; n < keys.size(); ++n) {
        const auto found =
            index.find(hash_of(keys[n]), [&](std::size_t m) { return keys[m] == keys[n]; });
        ASSERT_EQ(found, n);
    }
    EXPECT_EQ(index.find(hash_of(1), [&](std::size_t m) { return keys[m] == 1; }), std::nullopt);
    EXPECT_EQ(HashIndex().find(0, [](std::size_t) { return true; }), std::nullopt);
}

}  // namespace
}  // namespace brix
