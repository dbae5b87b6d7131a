// The member index reader on any index body. The body's checksum is made
// right before reading, as the packer would, so that the reading of what it
// holds is reached; what the reader accepts must write back byte for byte.
//
// Input: the index's body without its leading line and its checksum.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "brix/digest/hash.h"
#include "fuzz_support.h"
#include "valdex/archive/member_index.h"

namespace {
constexpr std::string_view MAGIC = "valdex member index 1\n";

std::string with_checksum(std::string bytes) {
    auto hash = brix::digest::new_hash("xxh64");
    hash.update(bytes);
    return bytes + hash.hexdigest();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file =
        with_checksum(std::string(MAGIC) + std::string(reinterpret_cast<const char*>(data), size));
    valdex::MemberIndex index;
    try {
        index = valdex::parse_member_index(file);
    } catch (const valdex::MemberIndexError&) {
        return 0;
    }
    if (valdex::serialize_member_index(index) != file)
        valdex::fuzz::broken("an index that was read does not write back the same");
    for (const valdex::DecodeStart& start : index.starts)
        if (start.compressed_offset >= index.archive_size)
            valdex::fuzz::broken("a decoding start beyond the archive was accepted");
    return 0;
}
