#include "brix/digest/update_hash.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::FILE* open_binary(const std::filesystem::path& filename) {
#ifdef _WIN32
    return _wfopen(filename.c_str(), L"rb");
#else
    return std::fopen(filename.c_str(), "rb");
#endif
}

[[noreturn]] void throw_file_error(const char* what, const std::filesystem::path& filename,
                                   int err) {
    throw std::filesystem::filesystem_error(what, filename,
                                            std::error_code(err, std::generic_category()));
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
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(open_binary(filename));
    if (!file) throw_file_error("cannot open file", filename, errno);
    // Unbuffered, the library reads straight into our buffer: no second copy.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    feed_all(hash, [&](char* buffer, std::size_t size) {
        for (;;) {
            check_interrupt();
            const std::size_t count = std::fread(buffer, 1, size, file.get());
            if (count > 0 || !std::ferror(file.get())) return count;
            // A signal may cut a read short; Ctrl+C is handled by check_interrupt().
            if (errno != EINTR) throw_file_error("cannot read file", filename, errno);
            std::clearerr(file.get());
        }
    });
}

}  // namespace brix::digest
