/*
 * Works out where decoding can begin for a member at a given tar offset, so that the reader need
 * not decode from the archive's start. For zstd, it picks from the member index the frame that
 * starts at or before the offset. For xz, it reads the file's block index with liblzma and keeps
 * the blocks from the one holding the offset onward. It then builds a new index and stream footer
 * for those blocks, so the decoder reads the stream header, those blocks and the rebuilt trailer
 * as one stream. Either way, the result gives the input pieces and the decoded bytes to skip.
 */
#include "valdex/archive/decoding_start.h"

#include <lzma.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "brix/os/file.h"
#include "brix/os/os_error.h"

namespace valdex {

namespace {
struct IndexFree {
    void operator()(lzma_index* index) const { lzma_index_end(index, nullptr); }
};
using XzIndex = std::unique_ptr<lzma_index, IndexFree>;

// The block index of the xz file `input`, `size` bytes: liblzma reads the
// stream footers and indexes at its end, seeking as it needs.
XzIndex read_xz_index(brix::os::File& input, std::uint64_t size) {
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_index* index = nullptr;
    // UINT64_MAX sets no memory limit for decoding the index.
    if (lzma_file_info_decoder(&stream, &index, UINT64_MAX, size) != LZMA_OK)
        throw MemberIndexError("cannot read the xz block index");
    std::array<std::uint8_t, 64 * 1024> buffer;
    std::uint64_t position = 0;
    lzma_ret ret = LZMA_OK;
    try {
        while (ret == LZMA_OK) {
            // New input is read only once liblzma has taken it all; a seek request clears
            // avail_in, so the next pass reads from seek_pos.
            if (stream.avail_in == 0) {
                const std::size_t n = input.read_at(buffer.data(), buffer.size(), position);
                position += n;
                stream.next_in = buffer.data();
                stream.avail_in = n;
                // A file that ends early leaves ret at LZMA_OK, which the check after the loop
                // rejects.
                if (n == 0) break;
            }
            ret = lzma_code(&stream, LZMA_RUN);
            if (ret == LZMA_SEEK_NEEDED) {
                position = stream.seek_pos;
                stream.avail_in = 0;
                ret = LZMA_OK;
            }
        }
    } catch (const brix::os::OsError&) {
        lzma_end(&stream);
        throw MemberIndexError("cannot read the archive's xz block index");
    }
    lzma_end(&stream);
    if (ret != LZMA_STREAM_END || !index)
        throw MemberIndexError("the archive's xz block index can't be read");
    return XzIndex(index);
}

DecodingStart xz_start(brix::os::File& input, std::uint64_t size, std::uint64_t tar_offset) {
    const XzIndex index = read_xz_index(input, size);
    // A single stream is required: the pieces below reuse the header at offset 0 and one trailer.
    if (lzma_index_stream_count(index.get()) != 1)
        throw MemberIndexError("the xz archive is not one stream");
    lzma_index_iter iter;
    lzma_index_iter_init(&iter, index.get());
    if (lzma_index_iter_locate(&iter, tar_offset))
        throw MemberIndexError("the offset lies beyond the xz archive's data");
    if (!iter.stream.flags) throw MemberIndexError("the xz archive's stream flags are unknown");
    lzma_stream_flags flags = *iter.stream.flags;

    // The blocks from the one that holds the offset to the end, under an
    // index of their own.
    DecodingStart start;
    // For example, if the block holds decoded bytes from 1,048,576 and the offset is 1,050,000,
    // the decoder skips 1,424 bytes.
    start.skip = tar_offset - iter.block.uncompressed_file_offset;
    const std::uint64_t first = iter.block.compressed_file_offset;
    std::uint64_t end = first;
    XzIndex rest(lzma_index_init(nullptr));
    if (!rest) throw MemberIndexError("out of memory");
    // Every block from the located one to the last goes into the new index with its own sizes, and
    // end ends up just past the last of them in the file.
    do {
        if (lzma_index_append(rest.get(), nullptr, iter.block.unpadded_size,
                              iter.block.uncompressed_size) != LZMA_OK)
            throw MemberIndexError("cannot rebuild the xz block index");
        end = iter.block.compressed_file_offset + iter.block.total_size;
    } while (!lzma_index_iter_next(&iter, LZMA_INDEX_ITER_BLOCK));

    std::string trailer(lzma_index_size(rest.get()) + LZMA_STREAM_HEADER_SIZE, '\0');
    std::size_t written = 0;
    auto* out = reinterpret_cast<std::uint8_t*>(trailer.data());
    // The footer's backward_size must name the new index's size so that the footer matches the
    // index written before it.
    flags.backward_size = lzma_index_size(rest.get());
    if (lzma_index_buffer_encode(rest.get(), out, &written, trailer.size()) != LZMA_OK ||
        lzma_stream_footer_encode(&flags, out + written) != LZMA_OK)
        throw MemberIndexError("cannot rebuild the xz block index");
    // Read in order: the original stream header, the kept blocks in place, then the rebuilt index
    // and footer from memory.
    start.pieces = {{0, LZMA_STREAM_HEADER_SIZE, {}}, {first, end - first, {}}, {0, 0, trailer}};
    return start;
}

DecodingStart zstd_start(const MemberIndex& index, std::uint64_t tar_offset) {
    // The last frame that starts at or before the offset.
    const auto after = std::upper_bound(
        index.starts.begin(), index.starts.end(), tar_offset,
        [](std::uint64_t offset, const DecodeStart& s) { return offset < s.decoded_offset; });
    if (after == index.starts.begin()) throw MemberIndexError("it names no zstd frames");
    const DecodeStart& frame = *(after - 1);
    DecodingStart start;
    start.skip = tar_offset - frame.decoded_offset;
    // From that frame to the end of the archive; the frames are independent, so decoding can begin
    // there.
    start.pieces = {{frame.compressed_offset, index.archive_size - frame.compressed_offset, {}}};
    return start;
}
}  // namespace

DecodingStart decoding_start(ArchiveType type, brix::os::File& archive, const MemberIndex& index,
                             std::uint64_t tar_offset) {
    std::uint64_t size = 0;
    try {
        size = archive.status().size;
    } catch (const brix::os::OsError& error) {
        throw MemberIndexError(std::string("cannot read the archive: ") + error.what());
    }
    // The size on disk must equal the size the index was made for, or the index is rejected.
    if (size != index.archive_size) throw MemberIndexError("it describes another archive");
    if (type == ArchiveType::TarZstd) return zstd_start(index, tar_offset);
    return xz_start(archive, size, tar_offset);
}

}  // namespace valdex
