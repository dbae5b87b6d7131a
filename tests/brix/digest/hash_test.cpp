#include "brix/digest/hash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brix/errors/error.h"

namespace brix::digest {
namespace {

struct Vector {
    const char* algorithm;
    const char* data;
    const char* hex;
};

// Reference digests made with the xxhsum tool (-H0, -H1, -H2, -H3).
const Vector VECTORS[] = {
    {"xxh32", "", "02cc5d05"},
    {"xxh32", "abc", "32d153ff"},
    {"xxh64", "", "ef46db3751d8e999"},
    {"xxh64", "abc", "44bc2cf5ad770999"},
    {"xxh3_128", "", "99aa06d3014798d86001c324468d497f"},
    {"xxh128", "abc", "06b05ab6733a618578af5f94892f3950"},
    {"xxh3_64", "", "2d06800538d394c2"},
    {"xxh3_64", "abc", "78af5f94892f3950"},
};

TEST(HashTest, DigestsMatchTheReferenceToolInCanonicalOrder) {
    for (const Vector& v : VECTORS) {
        EXPECT_EQ(new_hash(v.algorithm, v.data).hexdigest(), v.hex) << v.algorithm << " " << v.data;
    }
}

TEST(HashTest, FeedingInPiecesEqualsFeedingAtOnce) {
    const std::string text(1000, 'x');
    for (const std::string& name : algorithms_available()) {
        Hash pieces = new_hash(name, text.substr(0, 3));
        pieces.update(text.substr(3, 500));
        pieces.update("");
        pieces.update(text.substr(503));
        EXPECT_EQ(pieces.hexdigest(), new_hash(name, text).hexdigest()) << name;
        EXPECT_EQ(pieces.name(), name);
    }
}

TEST(HashTest, SeedAndSecurityMarkerPassThrough) {
    // The marker changes nothing for xxHash; a seed changes the digest.
    EXPECT_EQ(new_hash("xxh64", "", {.usedforsecurity = true}).hexdigest(), "ef46db3751d8e999");
    EXPECT_NE(new_hash("xxh64", "", {.seed = 1}).hexdigest(), "ef46db3751d8e999");
}

TEST(HashTest, UnknownAlgorithmIsRefusedByName) {
    EXPECT_THAT(
        [] { new_hash("sha256"); },
        testing::ThrowsMessage<ValueError>(testing::HasSubstr("unsupported hash type 'sha256'")));
    EXPECT_FALSE(algorithms_available().contains("sha256"));
}

}  // namespace
}  // namespace brix::digest
