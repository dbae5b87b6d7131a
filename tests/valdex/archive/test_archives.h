// Test helpers: archives with any kind of member (the general helpers are in
// tests/support).
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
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

}  // namespace valdex::testing
