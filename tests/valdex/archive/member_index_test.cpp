/*
 * Tests the member index format: a sample index survives serialize then parse unchanged, and the
 * reader refuses empty, foreign, damaged, truncated, over-long and over-counting input with
 * MemberIndexError. The writer and the reader enforce the same ordering rules. The serialized form
 * ends in a 16-character xxh64 hex checksum of everything before it, so signed_index lets a case
 * alter the body and still get past the checksum to the checks behind it.
 */
#include "valdex/archive/member_index.h"

#include <gtest/gtest.h>

#include "brix/digest/hash.h"

namespace valdex {
namespace {

// The sample meets every rule the writer checks. Its decoding starts, {compressed, decoded}, begin
// at {0, 0} and ascend. The last start's compressed offset, 400, lies below archive_size 1000. The
// member header offsets 0, 1536 and 16 MiB + 512 ascend in multiples of 512.
MemberIndex sample() {
    MemberIndex index;
    index.archive_size = 1000;
    index.starts = {{0, 0}, {400, 16 * 1024 * 1024}};
    // Names are bytes: a newline, a NUL and invalid UTF-8 are kept as they are.
    index.members = {{"bin/a.dll", 0, 10},
                     {std::string("odd\n\0\xff", 6), 1536, 0},
                     {"x/" + std::string(300, 'n'), 16 * 1024 * 1024 + 512, 123456789}};
    return index;
}

// `body` (an index without its checksum) with the checksum it needs.
std::string signed_index(std::string body) {
    auto hash = brix::digest::new_hash("xxh64");
    hash.update(body);
    return body + hash.hexdigest();
}

TEST(MemberIndex, RoundTripsNamesAsBytes) {
    EXPECT_EQ(parse_member_index(serialize_member_index(sample())), sample());
    EXPECT_EQ(parse_member_index(serialize_member_index(MemberIndex{})), MemberIndex{});
    EXPECT_EQ(member_index_path("res/payload.tar.zst"), "res/payload.tar.zst.index");
}

TEST(MemberIndex, RefusesWhatIsNotAWholeWellFormedIndex) {
    const std::string good = serialize_member_index(sample());
    // Drops the 16 checksum characters, leaving only the bytes the checksum covers.
    const std::string body = good.substr(0, good.size() - 16);
    std::string flipped = good;
    flipped[60] ^= 1;
    // A body whose member count promises more than the bytes hold: the
    // counts must be checked before anything is allocated for them.
    std::string huge_count = serialize_member_index(MemberIndex{5, {}, {}});
    // With no starts and no members, the body ends in the member count: 24 = 16 checksum
    // characters + 8 count bytes, and all-ones bytes take the count's place.
    huge_count = huge_count.substr(0, huge_count.size() - 24) + std::string(8, '\xff');
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Removing one byte from a signed index only breaks the checksum, so it reads as "damaged",
    // and so does a flipped body bit. Re-signing a shortened or extended body gets past the
    // checksum and reaches the parser's own length checks.
    const Case cases[] = {
        {"empty", "", "not a member index"},
        {"other file", "PK\3\4 something else", "not a member index"},
        {"magic only", "valdex member index 1\n", "cut short"},
        {"a byte changed", flipped, "damaged"},
        {"cut short", good.substr(0, good.size() - 1), "damaged"},
        {"cut short, signed again", signed_index(body.substr(0, body.size() - 3)), "cut short"},
        {"bytes after its end", signed_index(body + "x"), "after its end"},
        {"a count larger than the file", signed_index(huge_count), "cut short"},
    };
    for (const Case& c : cases) {
        try {
            parse_member_index(c.bytes);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const MemberIndexError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
                << c.what << ": " << error.what();
        }
    }
}

// The writer throws std::invalid_argument for these. Equal compressed offsets 0 and 0 count as out
// of order. archive_size 400 puts the second start's compressed offset exactly at the end, which
// is refused. 1000 is not a multiple of 512. Equal header offsets 0 and 0 are also out of order.
TEST(MemberIndex, OffsetsMustBeInOrder) {
    struct Case {
        const char* what;
        void (*spoil)(MemberIndex&);
        const char* reason;
    };
    const Case cases[] = {
        {"first start not at 0", [](MemberIndex& i) { i.starts[0].decoded_offset = 512; },
         "decoding starts are out of order"},
        {"starts not ascending", [](MemberIndex& i) { i.starts[1].compressed_offset = 0; },
         "decoding starts are out of order"},
        {"start beyond the archive", [](MemberIndex& i) { i.archive_size = 400; },
         "beyond the archive"},
        {"header off a tar block", [](MemberIndex& i) { i.members[1].header_offset = 1000; },
         "not on a tar block"},
        {"members not ascending", [](MemberIndex& i) { i.members[1].header_offset = 0; },
         "members are out of order"},
    };
    for (const Case& c : cases) {
        MemberIndex index = sample();
        c.spoil(index);
        try {
            serialize_member_index(index);
            ADD_FAILURE() << c.what << ": written";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
                << c.what << ": " << error.what();
        }
    }
    // The reader makes the same check, on a file written by another hand:
    // the second member's header offset (1536, its first occurrence in the
    // file) set to the first one's.
    const std::string good = serialize_member_index(sample());
    std::string body = good.substr(0, good.size() - 16);
    const std::string offset_1536("\0\6\0\0\0\0\0\0", 8);
    // Per the comment above, the first little-endian 8-byte 1536 is the second member's header
    // offset; zeroing it makes it equal the first member's 0.
    const auto at = body.find(offset_1536);
    ASSERT_NE(at, std::string::npos);
    body.replace(at, 8, std::string(8, '\0'));
    // The inner catch checks the exact message, then rethrows so that EXPECT_THROW still sees a
    // MemberIndexError.
    EXPECT_THROW(
        {
            try {
                parse_member_index(signed_index(body));
            } catch (const MemberIndexError& error) {
                EXPECT_STREQ(error.what(), "its members are out of order");
                throw;
            }
        },
        MemberIndexError);
}

}  // namespace
}  // namespace valdex
