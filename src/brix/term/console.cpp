// The parts of the console module that do not depend on the platform.
#include <array>
#include <vector>

#include "brix/errors/error.h"
#include "brix/term/console.h"
#include "brix/term/stream_table.h"
#include "brix/text/join.h"

namespace brix::term {

namespace {

// Builds ESC [ mode final_byte, where mode is the index of the one set flag: {.entire = true} with
// 'K' gives "\x1b[2K". With none or several flags set, the ValueError lists all three names and
// the ones that were set.
std::string erase_sequence(EraseFlags flags, char final_byte) {
    // The message calls the second flag "from_beginning", as callers of the
    // erase functions have always seen it.
    const std::array<std::pair<std::string_view, bool>, 3> named{{
        {"from_current_position", flags.from_current_position},
        {"from_beginning", flags.to_current_position},
        {"entire", flags.entire},
    }};
    std::vector<std::string_view> all;
    std::vector<std::string_view> set;
    int mode = 0;
    for (int i = 0; i < 3; ++i) {
        all.push_back(named[i].first);
        if (named[i].second) {
            set.push_back(named[i].first);
            mode = i;
        }
    }
    if (set.size() != 1)
        throw ValueError("Expected exactly one of " + text::join(", ", all, " or ") +
                         " to be True but got " + text::join(", ", set, " and "));
    return std::string("\x1b[") + static_cast<char>('0' + mode) + final_byte;
}

// The table that stream_by_name searches. stdout and stderr name the same console output device,
// so a mode set through either name changes that one device.
constexpr std::array<detail::Stream, 3> STREAMS{{
    {"stdout", 1, STD_OUTPUT_HANDLE, "\\\\.\\CONOUT$"},
    {"stderr", 2, STD_ERROR_HANDLE, "\\\\.\\CONOUT$"},
    {"stdin", 0, STD_INPUT_HANDLE, "\\\\.\\CONIN$"},
}};

}  // namespace

// A linear search over the three entries; names are matched case-sensitively.
const detail::Stream& detail::stream_by_name(std::string_view name) {
    for (const auto& stream : STREAMS)
        if (stream.name == name) return stream;
    throw ValueError("unknown standard stream '" + std::string(name) +
                     "': expected stdout, stderr or stdin");
}

std::string erase_in_display(EraseFlags flags) {
    return erase_sequence(flags, 'J');
}

std::string erase_in_line(EraseFlags flags) {
    return erase_sequence(flags, 'K');
}

std::uint32_t console_stream_mode(const ConsoleStreamMode& mode) {
    // The console accepts DISABLE_NEWLINE_AUTO_RETURN only together with
    // virtual-terminal processing.
    if (!mode.newline_auto_return && !mode.enable_virtual_terminal_processing)
        throw AssertionError(
            "newline_auto_return == False requires enable_virtual_terminal_processing == True");
    // With all defaults the bits are 2 | 4 | 1 | 8 = 15.
    std::uint32_t bits = 0;
    if (mode.wrap_at_eol) bits |= ENABLE_WRAP_AT_EOL_OUTPUT;
    if (mode.enable_virtual_terminal_processing) bits |= ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    if (mode.enable_processed_output) bits |= ENABLE_PROCESSED_OUTPUT;
    if (!mode.newline_auto_return) bits |= DISABLE_NEWLINE_AUTO_RETURN;
    return bits;
}

std::optional<std::uint32_t> updated_console_mode(std::uint32_t current, std::uint32_t flags,
                                                  std::uint32_t mask) {
    // Only the mask bits are compared and replaced: current 3, flags 4, mask 4 gives (3 & ~4) | 4
    // = 7. Current 7 gives nothing, so update_console_mode skips the change and records no
    // restore.
    if ((current & mask) == (flags & mask)) return std::nullopt;
    return (current & ~mask) | (flags & mask);
}

}  // namespace brix::term
