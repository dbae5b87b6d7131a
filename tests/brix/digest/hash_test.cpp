/*
 * Checks the new_hash factory against fixed reference digests for each supported name. It also
 * checks that feeding input in pieces gives the same result as feeding it at once, and that
 * reading hexdigest mid-stream does not end the hash. Other tests cover the set returned by
 * algorithms_available, the seed and usedforsecurity options, and the ValueError thrown for an
 * unknown name. Comparisons are exact lowercase hex strings, so the byte order of the output is
 * tested too.
 */
#include "brix/digest/hash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brix/errors/error.h"

namespace brix::digest {
namespace {

// One reference case: the algorithm name passed to new_hash, the input text, and the expected
// hexdigest.
struct Vector {
    const char* algorithm;
    const char* data;
    const char* hex;
};

// Reference digests: xxHash's made with the xxhsum tool (-H0, -H1, -H2, -H3).
const Vector VECTORS[] = {
    {"xxh32", "", "02cc5d05"},
    {"xxh32", "abc", "32d153ff"},
    {"xxh64", "", "ef46db3751d8e999"},
    {"xxh64", "abc", "44bc2cf5ad770999"},
    {"xxh3_128", "", "99aa06d3014798d86001c324468d497f"},
    {"xxh128", "abc", "06b05ab6733a618578af5f94892f3950"},
    {"xxh3_64", "", "2d06800538d394c2"},
    {"xxh3_64", "abc", "78af5f94892f3950"},
    // The example values of RFC 1321, FIPS 180-4 and FIPS 202.
    {"md5", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"md5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"sha1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"sha224", "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {"sha256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"sha384", "abc",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c8"
     "25a7"},
    {"sha512", "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fe"
     "ebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {"sha512_224", "abc", "4634270f707b6a54daae7530460842e20e37ed265ceee9a43e8924aa"},
    {"sha512_256", "abc", "53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23"},
    {"sha3_224", "abc", "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf"},
    {"sha3_256", "", "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
    {"sha3_256", "abc", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
    {"sha3_384", "abc",
     "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf22837"
     "6d25"},
    {"sha3_512", "abc",
     "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3"
     "934057340b4cf408d5a56592f8274eec53f0"},
};

TEST(HashTest, DigestsMatchTheReferenceToolInCanonicalOrder) {
    for (const Vector& v : VECTORS) {
        // The algorithm and input are streamed on failure so the failing vector can be identified.
        EXPECT_EQ(new_hash(v.algorithm, v.data).hexdigest(), v.hex) << v.algorithm << " " << v.data;
    }
}

TEST(HashTest, FeedingInPiecesEqualsFeedingAtOnceAndReadingTheDigestChangesNothing) {
    // The input is split into 3, 500 and 497 bytes, with an empty update in between that must
    // change nothing.
    const std::string text(1000, 'x');
    // Runs over every name the library reports, so a newly added algorithm is covered without
    // editing the test.
    for (const std::string& name : algorithms_available()) {
        Hash pieces = new_hash(name, text.substr(0, 3));
        pieces.update(text.substr(3, 500));
        pieces.update("");
        EXPECT_EQ(pieces.hexdigest(), new_hash(name, text.substr(0, 503)).hexdigest()) << name;
        pieces.update(text.substr(503));
        // Passing this after the earlier hexdigest call shows that reading the digest left the
        // state open for more input.
        EXPECT_EQ(pieces.hexdigest(), new_hash(name, text).hexdigest()) << name;
        // name() must return the name exactly as it was passed in.
        EXPECT_EQ(pieces.name(), name);
    }
}

TEST(HashTest, ServesTheXxHashFamilyAndTheStandardDigests) {
    // Only checks that these names are present; other names may also be available.
    for (const char* name :
         {"xxh64", "md5", "sha1", "sha224", "sha256", "sha384", "sha512", "sha3_256"})
        EXPECT_TRUE(algorithms_available().contains(name)) << name;
}

TEST(HashTest, SeedAndSecurityMarkerPassThrough) {
    // The marker changes nothing; a seed changes an xxHash digest.
    EXPECT_EQ(new_hash("xxh64", "", {.usedforsecurity = true}).hexdigest(), "ef46db3751d8e999");
    // A non-zero seed must move the digest away from the unseeded empty-input value checked just
    // above.
    EXPECT_NE(new_hash("xxh64", "", {.seed = 1}).hexdigest(), "ef46db3751d8e999");
}

TEST(HashTest, UnknownAlgorithmIsRefusedByName) {
    EXPECT_THAT([] { new_hash("whirlpool"); },
                testing::ThrowsMessage<ValueError>(
                    testing::HasSubstr("unsupported hash type 'whirlpool'")));
    // A refused name must not appear in the available set either.
    EXPECT_FALSE(algorithms_available().contains("whirlpool"));
}

}  // namespace
}  // namespace brix::digest
