#include "valdex/archive/member_index.h"

#include <string_view>

#include "brix/digest/hash.h"
#include "brix/os/file.h"
#include "brix/os/os_error.h"

namespace valdex {

namespace {
// The file starts with this line, then holds little-endian 64-bit numbers
// and names prefixed with their length:
//   archive size, number of starts, (compressed offset, decoded offset)...,
//   number of members, (header offset, size, name length, name)...
// and ends with the XXH64 (16 hex digits) of everything before it.
constexpr std::string_view MAGIC = "valdex member index 1\n";
constexpr std::size_t DIGEST_SIZE = 16;
constexpr std::uint64_t TAR_BLOCK = 512;
// An index is a few hundred KiB for thousands of files; anything far larger
// is not one, and is not read into memory.
constexpr std::uint64_t MAX_FILE_SIZE = 256ull * 1024 * 1024;

std::string digest_of(std::string_view bytes) {
    auto hash = brix::digest::new_hash("xxh64");
    hash.update(bytes);
    return hash.hexdigest();
}

void put(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Reads the body of an index, refusing anything short or out of bounds.
class Cursor {
  public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t number() {
        need(8);
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[pos_ + i]))
                     << (8 * i);
        pos_ += 8;
        return value;
    }

    std::string text(std::uint64_t size) {
        need(size);
        std::string value(bytes_.substr(pos_, size));
        pos_ += size;
        return value;
    }

    // A count of items of at least `item_size` bytes each, which the bytes
    // left can hold.
    std::uint64_t count(std::uint64_t item_size) {
        const std::uint64_t value = number();
        if (value > (bytes_.size() - pos_) / item_size) fail();
        return value;
    }

    bool at_end() const { return pos_ == bytes_.size(); }

  private:
    void need(std::uint64_t size) const {
        if (size > bytes_.size() - pos_) fail();
    }
    [[noreturn]] static void fail() { throw MemberIndexError("the index is cut short"); }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// The first thing wrong with the order of `index`'s offsets, or nothing.
const char* order_fault(const MemberIndex& index) {
    for (std::size_t i = 0; i < index.starts.size(); ++i) {
        const DecodeStart& start = index.starts[i];
        if (i == 0 ? start.compressed_offset != 0 || start.decoded_offset != 0
                   : start.compressed_offset <= index.starts[i - 1].compressed_offset ||
                         start.decoded_offset <= index.starts[i - 1].decoded_offset)
            return "its decoding starts are out of order";
        if (start.compressed_offset >= index.archive_size)
            return "a decoding start lies beyond the archive";
    }
    for (std::size_t i = 0; i < index.members.size(); ++i) {
        const std::uint64_t offset = index.members[i].header_offset;
        if (offset % TAR_BLOCK != 0) return "a member's header offset is not on a tar block";
        if (i > 0 && offset <= index.members[i - 1].header_offset)
            return "its members are out of order";
    }
    return nullptr;
}
}  // namespace

std::filesystem::path member_index_path(const std::filesystem::path& archive) {
    std::filesystem::path index = archive;
    index += ".index";
    return index;
}

std::string serialize_member_index(const MemberIndex& index) {
    if (const char* fault = order_fault(index))
        throw std::invalid_argument(std::string("Cannot write a member index: ") + fault);
    std::string out(MAGIC);
    put(out, index.archive_size);
    put(out, index.starts.size());
    for (const DecodeStart& start : index.starts) {
        put(out, start.compressed_offset);
        put(out, start.decoded_offset);
    }
    put(out, index.members.size());
    for (const IndexedMember& member : index.members) {
        put(out, member.header_offset);
        put(out, member.size);
        put(out, member.name.size());
        out += member.name;
    }
    out += digest_of(out);
    return out;
}

MemberIndex parse_member_index(std::string_view bytes) {
    if (!bytes.starts_with(MAGIC)) throw MemberIndexError("it is not a member index");
    if (bytes.size() < MAGIC.size() + DIGEST_SIZE) throw MemberIndexError("the index is cut short");
    const std::string_view body = bytes.substr(0, bytes.size() - DIGEST_SIZE);
    if (digest_of(body) != bytes.substr(body.size()))
        throw MemberIndexError("the index is damaged (its checksum does not match)");

    Cursor cursor(body.substr(MAGIC.size()));
    MemberIndex index;
    index.archive_size = cursor.number();
    index.starts.resize(cursor.count(16));
    for (DecodeStart& start : index.starts) {
        start.compressed_offset = cursor.number();
        start.decoded_offset = cursor.number();
    }
    index.members.resize(cursor.count(24));
    for (IndexedMember& member : index.members) {
        member.header_offset = cursor.number();
        member.size = cursor.number();
        member.name = cursor.text(cursor.number());
    }
    if (!cursor.at_end()) throw MemberIndexError("the index has bytes after its end");
    if (const char* fault = order_fault(index)) throw MemberIndexError(fault);
    return index;
}

MemberIndex read_member_index(const std::filesystem::path& file) {
    std::string bytes;
    try {
        brix::os::File input = brix::os::File::open_read(file);
        const std::uint64_t size = input.status().size;
        if (size > MAX_FILE_SIZE) throw MemberIndexError("the index file is too large");
        bytes.resize(static_cast<std::size_t>(size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const std::size_t n = input.read(bytes.data() + done, bytes.size() - done);
            if (n == 0) break;
            done += n;
        }
        bytes.resize(done);
    } catch (const brix::os::OsError& error) {
        throw MemberIndexError(std::string("cannot read it: ") + error.what());
    }
    return parse_member_index(bytes);
}

}  // namespace valdex
