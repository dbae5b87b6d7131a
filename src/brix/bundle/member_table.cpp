/*
 * Serialises a list of bundled files into member-table bytes and parses such bytes back, rejecting
 * any table that fails a check. encode_member_table writes the magic, a file count and one
 * fixed-order entry per file, then appends an XXH64 checksum of all of that. decode_member_table
 * first checks the magic and checksum over the whole table. It then walks the entries with
 * TableReader, which throws on any read past the end. Each decoded name must pass is_safe_name, so
 * it is relative, printable ASCII and free of ".." segments.
 */
#include "brix/bundle/member_table.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "brix/bundle/trailer.h"

namespace brix::bundle {

namespace {
using detail::get_le;
using detail::put_le;
using detail::xxh64_hex;

constexpr char MAGIC[8] = {'V', 'L', 'D', 'X', 'R', 'S', 'R', 'C'};
constexpr std::size_t HEX_DIGITS = 16;
constexpr std::uint32_t EXECUTABLE = 1;

// Writes the low `bytes` bytes of `value`, least significant first, through a stack buffer;
// `bytes` must be at most 8.
void append_le(std::string& out, std::uint64_t value, int bytes) {
    unsigned char buffer[8];
    put_le(buffer, value, bytes);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(bytes));
}

// Reads the table front to back; every read past its end is a damaged table.
class TableReader {
  public:
    TableReader(std::string_view bytes, const std::filesystem::path& exe)
        : bytes_(bytes), exe_(exe) {}

    // `size` is 4 or 8 at every call here, and take checks the bounds, so a short table throws
    // before get_le reads anything.
    std::uint64_t number(int size) {
        const std::string_view raw = take(static_cast<std::size_t>(size));
        return get_le(reinterpret_cast<const unsigned char*>(raw.data()), size);
    }
    std::string_view take(std::size_t size) {
        // at_ never exceeds bytes_.size(), so the subtraction cannot wrap, and comparing this way
        // avoids computing at_ + size for a huge length read from the table.
        if (size > bytes_.size() - at_) corrupt();
        const std::string_view piece = bytes_.substr(at_, size);
        at_ += size;
        return piece;
    }
    bool at_end() const { return at_ == bytes_.size(); }

    [[noreturn]] void corrupt() const {
        throw BundleError(damaged(exe_) + "the table of its bundled resources is corrupt");
    }

  private:
    std::string_view bytes_;
    const std::filesystem::path& exe_;
    std::size_t at_ = 0;
};
}  // namespace

std::string encode_member_table(const std::vector<BundledFile>& files) {
    std::string out(MAGIC, sizeof MAGIC);
    append_le(out, files.size(), 4);
    for (const BundledFile& file : files) {
        append_le(out, file.name.size(), 4);
        out += file.name;
        append_le(out, file.executable ? EXECUTABLE : 0, 4);
        append_le(out, file.offset, 8);
        append_le(out, file.size, 8);
        // The hash field is exactly 16 characters: a longer hash is cut, and a shorter one is
        // padded with '0', so a 10-digit hash gets six '0's appended.
        out += file.hash.substr(0, HEX_DIGITS);
        out.resize(out.size() + HEX_DIGITS - std::min(file.hash.size(), HEX_DIGITS), '0');
    }
    out += xxh64_hex(out.data(), out.size());
    return out;
}

std::vector<BundledFile> decode_member_table(std::string_view bytes, std::uint64_t files_end,
                                             const std::filesystem::path& exe) {
    // Used only for its corrupt() message; nothing is read through this reader.
    TableReader check(bytes, exe);
    // 28 bytes is the smallest possible table: the magic, a zero file count and the checksum.
    if (bytes.size() < sizeof MAGIC + 4 + HEX_DIGITS ||
        bytes.substr(0, sizeof MAGIC) != std::string_view(MAGIC, sizeof MAGIC) ||
        bytes.substr(bytes.size() - HEX_DIGITS) !=
            xxh64_hex(bytes.data(), bytes.size() - HEX_DIGITS))
        check.corrupt();
    // The checksum is cut off here, so at_end later proves that the entries stop exactly where it
    // begins.
    TableReader table(bytes.substr(0, bytes.size() - HEX_DIGITS), exe);
    table.take(sizeof MAGIC);
    const std::uint64_t count = table.number(4);
    std::vector<BundledFile> files;
    // These are views into `bytes`, which outlives the loop, so duplicates are caught without
    // copying names.
    std::unordered_set<std::string_view> names;
    for (std::uint64_t i = 0; i < count; ++i) {
        BundledFile file;
        const std::string_view name = table.take(table.number(4));
        file.name = name;
        const std::uint64_t flags = table.number(4);
        file.executable = (flags & EXECUTABLE) != 0;
        file.offset = table.number(8);
        file.size = table.number(8);
        file.hash = table.take(HEX_DIGITS);
        // Written so that offset + size is never computed and cannot wrap: with files_end 100,
        // offset 90 and size 20, 20 > 10 rejects the entry.
        const bool fits = file.offset <= files_end && file.size <= files_end - file.offset;
        // Unknown flag bits are rejected, not ignored.
        if (!is_safe_name(name) || (flags & ~EXECUTABLE) != 0 || !fits ||
            !names.insert(name).second)
            table.corrupt();
        files.push_back(std::move(file));
    }
    // Bytes left after the last counted entry also make the table corrupt, for example when the
    // count is smaller than the number of entries written.
    if (!table.at_end()) table.corrupt();
    return files;
}

bool is_safe_name(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    if (!std::all_of(name.begin(), name.end(),
                     [](char c) { return c >= 0x20 && c < 0x7f && c != '\\' && c != ':'; }))
        return false;
    // Splits on '/' and rejects any segment equal to "..": for "a/../b" the segments are "a" and
    // then "..", which returns false. Empty segments, as in "a//b" or "a/", pass.
    std::size_t start = 0;
    // `<=` makes a name that ends in '/' still visit its empty last segment; start passes size()
    // only after the last segment.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace brix::bundle
