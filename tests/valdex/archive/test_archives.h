// Test helpers: archives with any kind of member (the general helpers are in
// tests/support).
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/file_io.h"
#include "valdex/archive/utf8_locale.h"

namespace valdex::testing {

// Sparse: a file of 1 TiB holding its content at its very end.
enum class EntryKind { File, Directory, Symlink, Hardlink, CharDevice, Sparse };

struct TestEntry {
    std::string name;
    std::string content;  // file content, or the link target
    EntryKind kind = EntryKind::File;
    int mode = 0644;
    std::int64_t mtime = 1'700'000'000;
};

// Writes a pax tar archive of `entries` in this order; with `xz` it is
// compressed on one thread (one xz block).
void write_tar(const std::filesystem::path& file, const std::vector<TestEntry>& entries,
               bool xz = true);

// Writes a pax tar archive of `entries` compressed with zstd as independent
// frames of `frame_size` decoded bytes each, stating their size, with checksums.
void write_tar_zst(const std::filesystem::path& file, const std::vector<TestEntry>& entries,
                   std::size_t frame_size = 64 * 1024);

// A ustar header block of the regular file `name` (at most 99 bytes)
// claiming `size` bytes of data; a size beyond the 11 octal digits of the
// field is written in base 256, as GNU tar does.
inline std::string ustar_header(const std::string& name, std::uint64_t size) {
    std::string block(512, '\0');
    const auto octal = [&](std::size_t at, std::size_t width, std::uint64_t value) {
        for (std::size_t i = width - 1; i-- > 0; value >>= 3)
            block[at + i] = char('0' + (value & 7));
    };
    name.copy(block.data(), std::min<std::size_t>(name.size(), 99));
    octal(100, 8, 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    if (size < (std::uint64_t{1} << 33)) {
        octal(124, 12, size);
    } else {
        block[124] = '\x80';
        for (std::size_t i = 11; i > 0; --i, size >>= 8) block[124 + i] = char(size & 0xff);
    }
    octal(136, 12, 1'700'000'000);
    block[156] = '0';
    std::string(
        "ustar\0"
        "00",
        8)
        .copy(block.data() + 257, 8);
    std::fill_n(block.begin() + 148, 8, ' ');
    unsigned sum = 0;
    for (const char c : block) sum += static_cast<unsigned char>(c);
    octal(148, 7, sum);
    return block;
}

// The tar blocks of a regular file `name` holding `content`: its header,
// then its data padded to whole blocks.
inline std::string ustar_member(const std::string& name, const std::string& content) {
    return ustar_header(name, content.size()) + content +
           std::string((512 - content.size() % 512) % 512, '\0');
}

// Writes a tar archive of `before`, then a regular file `name` whose header
// claims `size` bytes of zeros (a multiple of 1 MiB), then `after` (plain
// files, ASCII names); compressed with xz or zstd, the zeros as one block
// repeated, so that the file stays small: about size / 4800 bytes for xz
// (one LZMA2 chunk of 1 MiB, decoded again and again), size / 32768 for
// zstd (RLE blocks of 128 KiB, in one frame that does not state its size).
// Passing over the member still decodes every byte.
void write_tar_of_zeros(const std::filesystem::path& file, bool xz,
                        const std::vector<TestEntry>& before, const std::string& name,
                        std::uint64_t size, const std::vector<TestEntry>& after);

// The same as a 7z archive: `before` (not empty), the file `name` of `size`
// zeros and `after` in one LZMA2 stream (plain files, ASCII names).
void write_7z_of_zeros(const std::filesystem::path& file, const std::vector<TestEntry>& before,
                       const std::string& name, std::uint64_t size,
                       const std::vector<TestEntry>& after);

inline void write_tar(const std::filesystem::path& file, const std::vector<TestEntry>& entries,
                      bool xz) {
    const Utf8LocaleScope utf8_names;
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    if (xz) {
        archive_write_add_filter_xz(writer);
        archive_write_set_filter_option(writer, "xz", "compression-level", "1");
    }
    ASSERT_EQ(archive_write_open_filename(writer, file.c_str()), ARCHIVE_OK);
    for (const TestEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, e.name.c_str());
        archive_entry_set_mtime(entry, e.mtime, 0);
        archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        switch (e.kind) {
            case EntryKind::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
                break;
            case EntryKind::Directory:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case EntryKind::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.content.c_str());
                break;
            case EntryKind::Hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.content.c_str());
                break;
            case EntryKind::CharDevice:
                archive_entry_set_filetype(entry, AE_IFCHR);
                archive_entry_set_rdev(entry, makedev(1, 3));
                break;
            case EntryKind::Sparse: {
                const la_int64_t size = la_int64_t{1} << 40;
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, size);
                archive_entry_sparse_add_entry(entry,
                                               size - static_cast<la_int64_t>(e.content.size()),
                                               static_cast<la_int64_t>(e.content.size()));
                break;
            }
        }
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
        if ((e.kind == EntryKind::File || e.kind == EntryKind::Sparse) && !e.content.empty()) {
            ASSERT_EQ(archive_write_data(writer, e.content.data(), e.content.size()),
                      static_cast<la_ssize_t>(e.content.size()));
        }
        archive_entry_free(entry);
    }
    ASSERT_EQ(archive_write_close(writer), ARCHIVE_OK);
    archive_write_free(writer);
}

inline void write_tar_zst(const std::filesystem::path& file, const std::vector<TestEntry>& entries,
                          std::size_t frame_size) {
    const std::filesystem::path tar = file.string() + ".tar";
    write_tar(tar, entries, false);
    const std::string data = read_file(tar);
    std::filesystem::remove(tar);
    std::string out;
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    for (std::size_t at = 0; at < data.size(); at += frame_size) {
        const std::size_t size = std::min(frame_size, data.size() - at);
        std::string frame(ZSTD_compressBound(size), '\0');
        const std::size_t n =
            ZSTD_compress2(context, frame.data(), frame.size(), data.data() + at, size);
        ASSERT_FALSE(ZSTD_isError(n)) << ZSTD_getErrorName(n);
        out.append(frame.data(), n);
    }
    ZSTD_freeCCtx(context);
    write_file(file, out);
}

namespace made_of_zeros {

inline std::string little_endian(std::uint64_t value, std::size_t bytes) {
    std::string out(bytes, '\0');
    for (char& b : out) b = char(value & 0xff), value >>= 8;
    return out;
}

// A number as xz writes it: 7 bits a byte, the low ones first.
inline std::string xz_number(std::uint64_t value) {
    std::string bytes;
    for (; value >= 0x80; value >>= 7) bytes += char((value & 0x7f) | 0x80);
    return bytes + char(value);
}

// A number as 7z writes it: as many leading one bits in the first byte as
// bytes follow (little-endian), the first byte's other bits above them.
inline std::string seven_zip_number(std::uint64_t value) {
    std::size_t n = 0;
    while (n < 8 && value >= (std::uint64_t{1} << (7 * (n + 1)))) ++n;
    if (n == 8) return '\xff' + little_endian(value, 8);
    return char((0xff << (8 - n)) | (value >> (8 * n))) + little_endian(value, n);
}

inline std::string crc32(const std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return little_endian(lzma_crc32(data, bytes.size(), 0), 4);
}

inline std::string padded_to_4(std::string bytes) {
    return bytes + std::string((4 - bytes.size() % 4) % 4, '\0');
}

// LZMA2 chunks that hold `data` as it is; the first resets the dictionary.
inline std::string lzma2_stored(const std::string& data, bool first) {
    std::string chunks;
    for (std::size_t at = 0; at < data.size(); at += 65536) {
        const std::string part = data.substr(at, 65536);
        chunks += char(first && at == 0 ? 1 : 2);
        chunks += char((part.size() - 1) >> 8);
        chunks += char((part.size() - 1) & 0xff);
        chunks += part;
    }
    return chunks;
}

// LZMA2 data (with its end mark) of `prefix` (not empty), `size` zeros and
// `suffix`. The zeros are one chunk of 1 MiB repeated: coded without
// literal or position context and starting with a fresh coder state, it
// decodes to zeros after any bytes.
inline std::string lzma2(const std::string& prefix, std::uint64_t size, const std::string& suffix) {
    constexpr std::size_t MIB = 1 << 20;
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 0);
    options.lc = options.lp = options.pb = 0;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    const std::string zeros(MIB, '\0');
    std::string coded(64 * 1024, '\0');
    std::size_t coded_size = 0;
    if (lzma_raw_buffer_encode(
            filters, nullptr, reinterpret_cast<const std::uint8_t*>(zeros.data()), zeros.size(),
            reinterpret_cast<std::uint8_t*>(coded.data()), &coded_size, coded.size()) != LZMA_OK)
        throw std::runtime_error("cannot code zeros in LZMA2");
    // One chunk (control, sizes, properties, data), then the end mark.
    const std::size_t data_size = ((std::uint8_t(coded[3]) << 8) | std::uint8_t(coded[4])) + 1;
    if ((coded[0] & 0xe0) != 0xe0 || coded_size != 6 + data_size + 1)
        throw std::runtime_error("zeros were not coded as one LZMA2 chunk");
    const char size_bits = char(coded[0] & 0x1f);
    const std::string sizes = coded.substr(1, 4), data = coded.substr(6, data_size);
    std::string stream = lzma2_stored(prefix, true);
    stream += char(0xc0 | size_bits) + sizes + coded[5] + data;       // new state and properties
    const std::string again = char(0xa0 | size_bits) + sizes + data;  // new state
    for (std::uint64_t done = MIB; done < size; done += MIB) stream += again;
    return stream + lzma2_stored(suffix, false) + '\0';
}

// An .xz file of one block, without integrity check, of the LZMA2 `stream`
// that decodes to `size` bytes.
inline std::string xz_file(const std::string& stream, std::uint64_t size) {
    // The block header: one filter, LZMA2 with an 8 MiB dictionary.
    std::string header =
        padded_to_4(std::string(2, '\0') + xz_number(LZMA_FILTER_LZMA2) + xz_number(1) + char(22));
    header[0] = char((header.size() + 4) / 4 - 1);
    header += crc32(header);
    const std::string flags(2, '\0');  // no check
    std::string index = padded_to_4('\0' + xz_number(1) + xz_number(header.size() + stream.size()) +
                                    xz_number(size));
    index += crc32(index);
    const std::string backward = little_endian(index.size() / 4 - 1, 4);
    return std::string("\xfd\x37\x7a\x58\x5a\x00", 6) + flags + crc32(flags) + header +
           padded_to_4(stream) + index + crc32(backward + flags) + backward + flags + "YZ";
}

// A 7z archive of one LZMA2 folder, the `stream` that decodes to the files
// named `names` of `sizes` bytes one after the other.
inline std::string seven_zip_file(const std::string& stream, const std::vector<std::string>& names,
                                  const std::vector<std::uint64_t>& sizes) {
    using N = std::string (*)(std::uint64_t);
    const N number = seven_zip_number;
    std::uint64_t total = 0;
    for (const std::uint64_t size : sizes) total += size;
    std::string names_utf16;
    for (const std::string& name : names)
        for (const char c : name + '\0') names_utf16 += std::string{c, '\0'};  // ASCII names
    std::string header = "\x01\x04";                                           // header, streams
    header += '\x06' + number(0) + number(1) + '\x09' + number(stream.size()) + '\0';  // packed
    header += "\x07\x0b" + number(1) + '\0' + number(1) + "\x21\x21" + number(1) + char(22) +
              '\x0c' + number(total) + '\0';  // one folder, LZMA2 with an 8 MiB dictionary
    header += '\x08' + ('\x0d' + number(names.size())) + '\x09';  // files in the folder
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) header += number(sizes[i]);
    header += std::string(2, '\0');  // end of the files' sizes and of the streams
    header += '\x05' + number(names.size()) + '\x11' + number(names_utf16.size() + 1) + '\0' +
              names_utf16 + std::string(2, '\0');  // names; end of files and of the header
    const std::string start =
        little_endian(stream.size(), 8) + little_endian(header.size(), 8) + crc32(header);
    return std::string("7z\xbc\xaf\x27\x1c\x00\x04", 8) + crc32(start) + start + stream + header;
}

// A zstd frame of `size` zeros (a multiple of 128 KiB) in RLE blocks; it
// states neither its size nor a checksum.
inline std::string zstd_zeros(std::uint64_t size) {
    constexpr std::uint32_t BLOCK = 128 * 1024;
    std::string frame("\x28\xb5\x2f\xfd\x00\x38", 6);  // magic; 128 KiB window
    for (std::uint64_t done = 0; done < size; done += BLOCK) {
        const bool last = done + BLOCK >= size;
        frame += little_endian((last ? 1u : 0u) | (1u << 1) | (BLOCK << 3), 3) + '\0';
    }
    return frame;
}

inline std::string zstd_frame(const std::string& data) {
    std::string frame(ZSTD_compressBound(data.size()), '\0');
    const std::size_t n = ZSTD_compress(frame.data(), frame.size(), data.data(), data.size(), 1);
    if (ZSTD_isError(n)) throw std::runtime_error(ZSTD_getErrorName(n));
    frame.resize(n);
    return frame;
}

}  // namespace made_of_zeros

inline void write_tar_of_zeros(const std::filesystem::path& file, bool xz,
                               const std::vector<TestEntry>& before, const std::string& name,
                               std::uint64_t size, const std::vector<TestEntry>& after) {
    std::string prefix, suffix;
    for (const TestEntry& e : before) prefix += ustar_member(e.name, e.content);
    prefix += ustar_header(name, size);
    for (const TestEntry& e : after) suffix += ustar_member(e.name, e.content);
    suffix += std::string(1024, '\0');
    if (xz)
        write_file(file, made_of_zeros::xz_file(made_of_zeros::lzma2(prefix, size, suffix),
                                                prefix.size() + size + suffix.size()));
    else
        write_file(file, made_of_zeros::zstd_frame(prefix) + made_of_zeros::zstd_zeros(size) +
                             made_of_zeros::zstd_frame(suffix));
}

inline void write_7z_of_zeros(const std::filesystem::path& file,
                              const std::vector<TestEntry>& before, const std::string& name,
                              std::uint64_t size, const std::vector<TestEntry>& after) {
    std::string prefix, suffix;
    std::vector<std::string> names;
    std::vector<std::uint64_t> sizes;
    for (const TestEntry& e : before) {
        prefix += e.content;
        names.push_back(e.name);
        sizes.push_back(e.content.size());
    }
    names.push_back(name);
    sizes.push_back(size);
    for (const TestEntry& e : after) {
        suffix += e.content;
        names.push_back(e.name);
        sizes.push_back(e.content.size());
    }
    write_file(file, made_of_zeros::seven_zip_file(made_of_zeros::lzma2(prefix, size, suffix),
                                                   names, sizes));
}

}  // namespace valdex::testing
