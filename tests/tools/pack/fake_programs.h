// Program files for the packer's tests that only need to look like a
// system's program: the packer tells a Windows template by its PE header.
#pragma once

#include <filesystem>
#include <string>

#include "support/file_io.h"

namespace valdex::testing {

// The smallest file that reads as a Windows program: a DOS header that
// leads to `signature` ("PE\0\0" for one; anything else, for none).
inline void write_pe_file(const std::filesystem::path& file,
                          const std::string& signature = std::string("PE\0\0", 4)) {
    std::string pe(0x40, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3c] = 0x40;  // where the PE header starts
    write_file(file, pe + signature + std::string(200, '\0'));
}

}  // namespace valdex::testing
