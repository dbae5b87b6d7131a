#include "brix/resources/file_text.h"

#include "brix/os/file.h"

namespace brix::resources {

std::string read_file_text(const std::filesystem::path& filename) {
    os::File file = os::File::open_read(filename);
    // Read straight into a string of the file's size: growing it chunk by
    // chunk would copy a large file several times over. The file may still
    // grow meanwhile, or have no size (a pipe, a /proc file).
    std::string text(file.status().size, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == text.size()) text.resize(text.size() + 64 * 1024);
        const std::size_t count = file.read(text.data() + filled, text.size() - filled);
        if (count == 0) break;
        filled += count;
    }
    text.resize(filled);
    return text;
}

void write_file_text(const std::filesystem::path& filename, std::string_view text) {
    os::File file = os::File::create(filename);
    file.write(text.data(), text.size());
    file.close();
}

}  // namespace brix::resources
