// The bundle's trailer reader on any trailer, the payload reader on any
// payload behind a valid trailer, and the member table reader on any table.
//
// Input: a byte of choices, the file size to check the trailer against (8
// bytes, little-endian), the trailer (64 bytes), then the payload (also
// read as a member table, of files within the first `file size` bytes).
#include <archive.h>
#include <archive_entry.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "brix/bundle/bundle.h"
#include "brix/bundle/member_table.h"
#include "brix/bundle/trailer.h"
#include "brix/digest/hash.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;
using namespace brix::bundle;

namespace {
constexpr std::size_t HEADER = 1 + 8 + TRAILER_SIZE;

std::string xxh64_hex(std::string_view bytes) {
    auto hash = brix::digest::new_hash("xxh64");
    hash.update(bytes.data(), bytes.size());
    return hash.hexdigest();
}

// The trailer as it comes, or made valid in parts so that the checks after
// the first ones are reached too.
void decode(std::uint8_t choices, std::uint64_t file_size, TrailerBytes bytes) {
    if (choices & 1) std::memcpy(bytes.data(), "VLDXBNDL", 8);
    if (choices & 2) std::memcpy(bytes.data() + 8, "\x01\x00\x00\x00", 4);  // the version
    if (choices & 4) {  // the trailer's own check over its first 48 bytes
        const std::string check = xxh64_hex({reinterpret_cast<const char*>(bytes.data()), 48});
        std::memcpy(bytes.data() + 48, check.data(), 16);
    }
    std::optional<PayloadLocation> where;
    try {
        where = decode_trailer(bytes, file_size, "program");
    } catch (const BundleError&) {
        return;
    }
    if (!where) return;
    // What it accepts fills the file exactly: program part, payload, trailer.
    if (where->offset > file_size || where->size > file_size - where->offset ||
        file_size - where->offset - where->size != TRAILER_SIZE)
        valdex::fuzz::broken("a payload location that does not fit the file");
    if (decode_trailer(encode_trailer(*where), file_size, "program") != where)
        valdex::fuzz::broken("a trailer does not read back");
}

// A bundle of a small program part, `payload` and its valid trailer,
// unpacked into a scratch directory: nothing may land outside it, and
// nothing but files and directories inside it.
void unpack(std::string_view payload) {
    const fs::path scratch = valdex::fuzz::ScratchDir::path();
    const fs::path exe = scratch / "program";
    const fs::path dest = scratch / "unpacked";
    fs::remove_all(dest);
    fs::create_directories(dest);
    const std::string program = "a program part.";
    const PayloadLocation made{program.size(), payload.size(), xxh64_hex(payload)};
    const TrailerBytes trailer = encode_trailer(made);
    valdex::fuzz::write_bytes(
        exe, program + std::string(payload) +
                 std::string(reinterpret_cast<const char*>(trailer.data()), trailer.size()));
    try {
        const auto where = find_payload(exe);
        if (where != made) valdex::fuzz::broken("a bundle's payload is not found where it is");
        unpack_payload(exe, *where, dest);
    } catch (const brix::Error&) {
        // A damaged or unsafe payload: reported, fine.
    }
    for (const auto& entry : fs::directory_iterator(scratch))
        if (entry.path() != exe && entry.path() != dest)
            valdex::fuzz::broken("unpacked outside the directory: " + entry.path().string());
    for (const auto& entry : fs::recursive_directory_iterator(dest)) {
        const auto status = entry.symlink_status();
        if (!fs::is_regular_file(status) && !fs::is_directory(status))
            valdex::fuzz::broken("neither a file nor a directory: " + entry.path().string());
    }
}
// A member table as it comes, or with its own checksum made valid, so that
// the checks of its entries are reached too. What it accepts lists files
// with safe names, each once, within `files_end`, and writes back as the
// very same bytes.
void table(std::uint8_t choices, std::uint64_t files_end, std::string bytes) {
    if ((choices & 32) && bytes.size() >= 16) {
        const std::string check = xxh64_hex({bytes.data(), bytes.size() - 16});
        bytes.replace(bytes.size() - 16, 16, check);
    }
    std::vector<BundledFile> files;
    try {
        files = decode_member_table(bytes, files_end, "program");
    } catch (const BundleError&) {
        return;
    }
    std::set<std::string> names;
    for (const BundledFile& file : files) {
        if (!is_safe_name(file.name) || !names.insert(file.name).second)
            valdex::fuzz::broken("a table entry with an unsafe or repeated name: " + file.name);
        if (file.offset > files_end || file.size > files_end - file.offset)
            valdex::fuzz::broken("a table entry outside the payload's files: " + file.name);
    }
    if (encode_member_table(files) != bytes) valdex::fuzz::broken("a table does not write back");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HEADER) return 0;
    const std::uint8_t choices = data[0];
    std::uint64_t file_size = 0;
    for (int i = 7; i >= 0; --i) file_size = file_size << 8 | data[1 + i];
    TrailerBytes trailer{};
    std::memcpy(trailer.data(), data + 9, TRAILER_SIZE);
    decode(choices, file_size, trailer);
    const std::string_view payload(reinterpret_cast<const char*>(data + HEADER), size - HEADER);
    if (choices & 8) unpack(payload);
    if (choices & 16) table(choices, file_size, std::string(payload));
    return 0;
}
