// The tar engine on any tar: the input (after a byte of choices) is the
// tar, compressed here with xz or zstd (in small frames, so that several
// are decoded at once) so that the fuzzer works on tar headers rather than
// on checksums; each member it names is asked for with a size bound.
#include <lzma.h>
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine_check.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace valdex;
    if (size == 0) return 0;
    const std::uint8_t choices = data[0];
    const std::string_view tar(reinterpret_cast<const char*>(data + 1), size - 1);
    const fs::path scratch = fuzz::ScratchDir::path();
    const ArchiveType compression = choices & 8 ? ArchiveType::TarZstd : ArchiveType::TarXz;
    const fs::path archive = scratch / "payload.tar";
    const fs::path dest = scratch / "dest";
    fs::remove_all(dest);

    if (choices & 1) {  // the bytes as they are: the decoder sees them too
        fuzz::write_bytes(archive, tar);
    } else if (compression == ArchiveType::TarZstd) {
        std::string zst;
        constexpr std::size_t FRAME = 4096;
        for (std::size_t at = 0; at < tar.size() || at == 0; at += FRAME) {
            const std::size_t n = std::min(FRAME, tar.size() - at);
            std::string frame(ZSTD_compressBound(n), '\0');
            const std::size_t written =
                ZSTD_compress(frame.data(), frame.size(), tar.data() + at, n, 1);
            if (ZSTD_isError(written)) fuzz::broken("zstd encoding failed");
            zst.append(frame.data(), written);
        }
        fuzz::write_bytes(archive, zst);
    } else {
        std::vector<std::uint8_t> xz(lzma_stream_buffer_bound(tar.size()));
        std::size_t xz_size = 0;
        if (lzma_easy_buffer_encode(0, LZMA_CHECK_CRC32, nullptr,
                                    reinterpret_cast<const std::uint8_t*>(tar.data()), tar.size(),
                                    xz.data(), &xz_size, xz.size()) != LZMA_OK)
            fuzz::broken("xz encoding failed");
        fuzz::write_bytes(archive, {reinterpret_cast<const char*>(xz.data()), xz_size});
    }

    std::vector<std::string> names;
    {
        const Utf8LocaleScope utf8_names;
        ArchiveReader reader(archive_read_new());
        archive_read_support_format_tar(reader.get());
        if (archive_read_open_memory(reader.get(), tar.data(), tar.size()) == ARCHIVE_OK)
            names = fuzz::member_names(reader.get());
    }
    names.push_back("not/in/the/archive");
    const fuzz::Bounds bounds = fuzz::bounds_for(names);
    std::optional<brix::os::FileTime> mtime;
    if (choices & 2) mtime = brix::os::FileTime{1'700'000'000, 0};
    const std::vector<WantedMember> wanted = fuzz::wanted_for(names, bounds, mtime);

    ExtractResult result;
    try {
        TarArchive tar(compression, archive);
        if (choices & 4) tar.check();
        result = tar.extract(dest, wanted);
    } catch (const brix::Error&) {
        // A damaged archive, a place that can't be written: reported, fine.
    }
    fuzz::check_extraction(scratch, archive, dest, bounds, result);
    return 0;
}
