// Small file helpers for tests that work on real files in temporary folders.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace valdex::testing {

// The whole content of `path`; empty when it can't be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Makes `path` (and its folders) hold exactly `content`.
inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace valdex::testing
