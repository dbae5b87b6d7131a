// Whole-file text reading and writing with errors that name the file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brix::resources {

// The bytes of `filename`. Throws std::filesystem::filesystem_error naming
// the file and the system's reason.
std::string read_file_text(const std::filesystem::path& filename);

// Makes `text` the whole content of `filename`, byte for byte (line ends are
// not translated). Throws std::filesystem::filesystem_error naming the file
// and the system's reason, also when the last bytes can't be flushed.
void write_file_text(const std::filesystem::path& filename, std::string_view text);

}  // namespace brix::resources
