#include "brix/digest/update_hash.h"

#include <memory>

#include "brix/errors/interrupt.h"

namespace brix::digest {

namespace {

// Reads through one buffer per call, feeding only the bytes each read gave.
// `read(buffer, size)` returns how many bytes came; 0 means the end.
template <typename Read>
void feed_all(Hash& hash, Read read) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(HASH_BUFFER_SIZE);
    for (;;) {
        const std::size_t count = read(buffer.get(), HASH_BUFFER_SIZE);
        if (count == 0) return;
        hash.update(buffer.get(), count);
    }
}

}  // namespace

void update_hash_with_stream(Hash& hash, std::istream& stream) {
    feed_all(hash, [&](char* buffer, std::size_t size) {
        stream.read(buffer, static_cast<std::streamsize>(size));
        if (stream.bad()) throw std::ios_base::failure("cannot read stream");
        return static_cast<std::size_t>(stream.gcount());
    });
}

void update_hash_with_file(Hash& hash, const std::filesystem::path& filename) {
    os::File file = os::File::open_read(filename);
    update_hash_with_file(hash, file);
}

void update_hash_with_file(Hash& hash, os::File& file) {
    feed_all(hash, [&](char* buffer, std::size_t size) {
        check_interrupt();
        return file.read(buffer, size);
    });
}

}  // namespace brix::digest
