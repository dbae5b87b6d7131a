/*
 * Encodes and decodes the fixed-size bundle trailer, and holds the little-endian and XXH64 helpers
 * that the member table code reuses. encode_trailer writes the magic, format version, table size,
 * payload offset, size and hash at fixed offsets, then an XXH64 check of the 48 bytes before it.
 * decode_trailer tests the magic, then the check, then the version before it trusts any field. It
 * then requires the payload and trailer to fill the file exactly.
 */
#include "brix/bundle/trailer.h"

#include <cstring>

#include "brix/digest/hash.h"
#include "brix/os/utf8_path.h"

namespace brix::bundle {

namespace detail {
void put_le(unsigned char* out, std::uint64_t value, int bytes) {
    // `bytes` must be at most 8, because shifting a 64-bit value by 64 bits is undefined.
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t get_le(const unsigned char* in, int bytes) {
    std::uint64_t value = 0;
    // Reads from the last byte down, so {0x34, 0x12} with bytes 2 gives 0x1234.
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

std::string xxh64_hex(const void* data, std::size_t size) {
    auto hash = digest::new_hash("xxh64");
    hash.update(data, size);
    return hash.hexdigest();
}
}  // namespace detail

namespace {
using detail::get_le;
using detail::put_le;
using detail::xxh64_hex;

constexpr char MAGIC[8] = {'V', 'L', 'D', 'X', 'B', 'N', 'D', 'L'};
// Field offsets: magic at 0–7, version 8–11, table size 12–15, offset 16–23, size 24–31, hash
// 32–47 as 16 hex digits, and the check from 48 as 16 hex digits.
constexpr std::size_t VERSION_AT = 8, TABLE_SIZE_AT = 12, OFFSET_AT = 16, SIZE_AT = 24,
                      HASH_AT = 32, CHECK_AT = 48;
constexpr std::size_t HEX_DIGITS = 16;
}  // namespace

std::string damaged(const std::filesystem::path& exe) {
    return "The program file " + os::path_utf8(exe) + " is damaged: ";
}

TrailerBytes encode_trailer(const PayloadLocation& where) {
    // Zero-initialised, so a hash shorter than 16 digits leaves zero bytes after it.
    TrailerBytes bytes{};
    std::memcpy(bytes.data(), MAGIC, sizeof MAGIC);
    put_le(bytes.data() + VERSION_AT, FORMAT_VERSION, 4);
    put_le(bytes.data() + TABLE_SIZE_AT, where.table_size, 4);
    put_le(bytes.data() + OFFSET_AT, where.offset, 8);
    put_le(bytes.data() + SIZE_AT, where.size, 8);
    std::memcpy(bytes.data() + HASH_AT, where.hash.data(), std::min(where.hash.size(), HEX_DIGITS));
    // The check covers every byte before CHECK_AT, the hash included.
    const std::string check = xxh64_hex(bytes.data(), CHECK_AT);
    std::memcpy(bytes.data() + CHECK_AT, check.data(), HEX_DIGITS);
    return bytes;
}

std::optional<PayloadLocation> decode_trailer(const TrailerBytes& bytes, std::uint64_t file_size,
                                              const std::filesystem::path& exe) {
    // Without the magic the file is no bundle at all rather than a damaged one, so the caller gets
    // nothing instead of an error.
    if (std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) return std::nullopt;
    const std::string check(reinterpret_cast<const char*>(bytes.data() + CHECK_AT), HEX_DIGITS);
    // The check is verified before the version is read, so a garbled version field is reported as
    // corruption, not as an unknown version.
    if (check != xxh64_hex(bytes.data(), CHECK_AT))
        throw BundleError(damaged(exe) + "the trailer of its bundled resources is corrupt");
    const auto version = static_cast<std::uint32_t>(get_le(bytes.data() + VERSION_AT, 4));
    if (version != FORMAT_VERSION)
        throw BundleError("The program file " + os::path_utf8(exe) +
                          " carries bundled resources of an unknown format version " +
                          std::to_string(version));
    PayloadLocation where;
    where.offset = get_le(bytes.data() + OFFSET_AT, 8);
    where.size = get_le(bytes.data() + SIZE_AT, 8);
    where.hash.assign(reinterpret_cast<const char*>(bytes.data() + HASH_AT), HEX_DIGITS);
    where.table_size = static_cast<std::uint32_t>(get_le(bytes.data() + TABLE_SIZE_AT, 4));
    // Written in this order, the three parts fill the file exactly.
    if (where.offset > file_size || where.size > file_size ||
        where.offset + where.size + TRAILER_SIZE != file_size)
        throw BundleError(damaged(exe) + TRUNCATED);
    // Readers that know no table took these four bytes for reserved ones.
    if (where.table_size > where.size)
        throw BundleError(damaged(exe) + "the table of its bundled resources does not fit them");
    return where;
}

}  // namespace brix::bundle
