#include "tools/pack/target_system.h"

#include <array>
#include <cstdint>

#include "brix/os/file.h"
#include "brix/os/os_error.h"

namespace valdex::pack {

namespace {

// Where a DOS header keeps the offset of the PE header.
constexpr std::size_t PE_OFFSET_AT = 0x3c;

bool is_pe_file(const std::filesystem::path& program) {
    brix::os::File file = brix::os::File::open_read(program);
    std::array<unsigned char, PE_OFFSET_AT + 4> dos{};
    if (file.read_at(dos.data(), dos.size(), 0) != dos.size() || dos[0] != 'M' || dos[1] != 'Z')
        return false;
    std::uint32_t pe_offset = 0;
    for (std::size_t i = 0; i < 4; ++i)
        pe_offset |= std::uint32_t{dos[PE_OFFSET_AT + i]} << (8 * i);
    std::array<char, 4> signature{};
    return file.read_at(signature.data(), signature.size(), pe_offset) == signature.size() &&
           signature == std::array<char, 4>{'P', 'E', '\0', '\0'};
}

}  // namespace

const brix::os::NameLimits& name_limits_for(const std::optional<std::filesystem::path>& program) {
    try {
        if (program && is_pe_file(*program)) return brix::os::WINDOWS_NAME_LIMITS;
    } catch (const brix::os::OsError&) {
        // Copying the program will say what is wrong with it.
    }
    return brix::os::LINUX_NAME_LIMITS;
}

}  // namespace valdex::pack
