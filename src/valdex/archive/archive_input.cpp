/*
 * Opens the archive so that an OS failure becomes an ArchiveError naming the file, and reads it
 * for a decoder. It reads either straight through from offset 0, or through a list of pieces, each
 * a range of the file or bytes held in memory. Any OS read error becomes an ArchiveError naming
 * the file, and every byte returned is counted for other threads to poll.
 */
#include "valdex/archive/archive_input.h"

#include <algorithm>
#include <cstring>

#include "valdex/archive/archive_error.h"

namespace valdex {

std::shared_ptr<brix::os::File> open_archive(const std::filesystem::path& file) {
    try {
        return std::make_shared<brix::os::File>(brix::os::File::open_read(file));
    } catch (const brix::os::OsError&) {
        throw ArchiveError("Cannot open the archive " + file.string(), std::current_exception());
    }
}

ArchiveInput::ArchiveInput(std::shared_ptr<brix::os::File> file, std::vector<InputPiece> pieces)
    : file_(std::move(file)), pieces_(std::move(pieces)) {}

// With pieces, the loop steps past finished pieces, so a call returns 0 only after the last piece
// or when the file ends inside a file-backed piece.
std::size_t ArchiveInput::read(void* buffer, std::size_t size) {
    if (size == 0) return 0;
    std::size_t n = 0;
    try {
        if (pieces_.empty()) {
            n = file_->read_at(buffer, size, position_);
            position_ += n;
        } else {
            while (n == 0 && piece_ < pieces_.size()) {
                const InputPiece& piece = pieces_[piece_];
                const bool made = !piece.made.empty();
                const std::uint64_t total = made ? piece.made.size() : piece.size;
                // A finished piece, or an empty one (size 0 and no made bytes), moves on to the
                // next without returning 0 to the caller.
                if (piece_done_ == total) {
                    ++piece_;
                    piece_done_ = 0;
                    continue;
                }
                // Each call reads from one piece only: with a file piece of 12 bytes and then a
                // made piece of 40, a read of 64 returns at most 12, and the next read returns the
                // 40 made bytes.
                const auto want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(size, total - piece_done_));
                if (made) {
                    std::memcpy(buffer, piece.made.data() + piece_done_, want);
                    n = want;
                } else {
                    n = file_->read_at(buffer, want, piece.offset + piece_done_);
                    if (n == 0) break;  // the file ends before the piece: the decoder says so
                }
                piece_done_ += n;
            }
        }
    } catch (const brix::os::OsError&) {
        fail("read error", std::current_exception());
    }
    // Relaxed atomic add, so another thread can poll bytes_read() while this one reads; made bytes
    // are counted too.
    bytes_read_.fetch_add(n, std::memory_order_relaxed);
    return n;
}

void ArchiveInput::fail(const std::string& reason, std::exception_ptr cause) const {
    throw ArchiveError("Cannot decompress " + file_->path().string() + ": " + reason, cause);
}

}  // namespace valdex
