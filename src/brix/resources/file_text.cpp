#include "brix/resources/file_text.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace brix::resources {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_file(const std::filesystem::path& filename, bool for_writing) {
    errno = 0;
#ifdef _WIN32
    File file(_wfopen(filename.c_str(), for_writing ? L"wb" : L"rb"));
#else
    File file(std::fopen(filename.c_str(), for_writing ? "wb" : "rb"));
#endif
    if (!file)
        throw std::filesystem::filesystem_error("cannot open file", filename,
                                                std::error_code(errno, std::generic_category()));
    return file;
}

[[noreturn]] void fail(const char* what, const std::filesystem::path& filename) {
    throw std::filesystem::filesystem_error(what, filename,
                                            std::error_code(errno, std::generic_category()));
}

}  // namespace

std::string read_file_text(const std::filesystem::path& filename) {
    const File file = open_file(filename, false);
    // Read straight into a string of the file's size: growing it chunk by
    // chunk would copy a large file several times over.
    std::error_code size_error;
    const auto expected = std::filesystem::file_size(filename, size_error);
    std::string text(size_error ? 0 : expected, '\0');
    std::size_t filled = std::fread(text.data(), 1, text.size(), file.get());
    if (filled == text.size()) {
        // The file may have grown meanwhile, or have no size (a pipe, a /proc file).
        char buffer[64 * 1024];
        while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get()))
            text.append(buffer, count);
        filled = text.size();
    }
    if (std::ferror(file.get())) fail("cannot read file", filename);
    text.resize(filled);
    return text;
}

void write_file_text(const std::filesystem::path& filename, std::string_view text) {
    File file = open_file(filename, true);
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size())
        fail("cannot write file", filename);
    // Closing flushes the last bytes: a full disk shows up here.
    if (std::fclose(file.release()) != 0) fail("cannot write file", filename);
}

}  // namespace brix::resources
