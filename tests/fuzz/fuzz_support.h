// Helpers shared by the fuzz targets: a private scratch directory, and
// failing loudly when an invariant breaks (libFuzzer keeps the input).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace valdex::fuzz {

// Reports a broken invariant and aborts, so that the input is kept as a crash.
[[noreturn]] inline void broken(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}

// A directory of this process's own, made on first use and removed at exit.
class ScratchDir {
  public:
    static const std::filesystem::path& path() {
        static const ScratchDir dir;
        return dir.path_;
    }

  private:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "valdex-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) broken("cannot make a scratch directory");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::filesystem::path path_;
};

// Makes `file` hold exactly `bytes`.
inline void write_bytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace valdex::fuzz
