// Terminal control: the control sequences the program writes, the erase
// sequences, the terminal's size, whether a standard stream is a terminal,
// and the console modes of the Windows console (which interprets the
// sequences only while virtual-terminal processing is on).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brix::term {

inline constexpr std::string_view CURSOR_HIDE = "\x1b[?25l";
inline constexpr std::string_view CURSOR_SHOW = "\x1b[?25h";
inline constexpr std::string_view SAVE_CURSOR_POSITION =
    "\x1b"
    "7";
inline constexpr std::string_view RESTORE_CURSOR_POSITION =
    "\x1b"
    "8";
// Soft reset of the terminal's modes.
inline constexpr std::string_view RESET_DEFAULTS = "\x1b[!p";

// Values of the Windows console API.
inline constexpr int STD_INPUT_HANDLE = -10;
inline constexpr int STD_OUTPUT_HANDLE = -11;
inline constexpr int STD_ERROR_HANDLE = -12;
inline constexpr std::uint32_t ENABLE_PROCESSED_OUTPUT = 1;
inline constexpr std::uint32_t ENABLE_WRAP_AT_EOL_OUTPUT = 2;
inline constexpr std::uint32_t ENABLE_VIRTUAL_TERMINAL_PROCESSING = 4;
inline constexpr std::uint32_t DISABLE_NEWLINE_AUTO_RETURN = 8;

// Which part an erase sequence clears; exactly one flag must be set, e.g.
// erase_in_line({.from_current_position = true}).
struct EraseFlags {
    bool from_current_position = false;  // from the cursor to the end (mode 0)
    bool to_current_position = false;    // from the beginning to the cursor (mode 1)
    bool entire = false;                 // everything (mode 2)
};

// ESC "[" mode "J"; throws brix::ValueError unless exactly one flag is set.
std::string erase_in_display(EraseFlags flags);
// ESC "[" mode "K"; throws brix::ValueError unless exactly one flag is set.
std::string erase_in_line(EraseFlags flags);

// The terminal's columns: the size of standard output's terminal, else of
// standard error's, else $COLUMNS, else 80.
int width();
// The terminal's lines, found the same way ($LINES, else 24).
int height();

// Whether the process's initial standard stream `stream` ("stdin", "stdout"
// or "stderr") is a terminal; throws brix::ValueError for another name.
bool is_terminal(std::string_view stream);

// The console mode of the stream's console device. Throws std::system_error
// when there is no console (and always where there is no Windows console API).
std::uint32_t get_console_mode(std::string_view stream);
// Sets the console mode of the stream's console device; does nothing where
// there is no Windows console API.
void set_console_mode(std::string_view stream, std::uint32_t mode);
// Changes only the `mask` bits of the console mode to those of `flags` and
// restores the previous mode at process exit; nothing when they already match
// (and nothing at all where there is no Windows console API).
void update_console_mode(std::string_view stream, std::uint32_t flags, std::uint32_t mask);

// The output mode that set_console_stream_mode sets (15 with all defaults);
// throws brix::AssertionError when newline_auto_return is off without
// virtual-terminal processing.
struct ConsoleStreamMode {
    bool wrap_at_eol = true;
    bool newline_auto_return = false;
    bool enable_processed_output = true;
    bool enable_virtual_terminal_processing = true;
};
std::uint32_t console_stream_mode(const ConsoleStreamMode& mode);
// Replaces the whole output mode of the stream's standard handle (no restore
// at exit); checks the flags everywhere, does nothing without the console API.
void set_console_stream_mode(std::string_view stream, const ConsoleStreamMode& mode = {});

// The mode bits after setting the `mask` bits of `current` to those of
// `flags`, or nothing when they already have those values.
std::optional<std::uint32_t> updated_console_mode(std::uint32_t current, std::uint32_t flags,
                                                  std::uint32_t mask);

// Switches on virtual-terminal processing for the console output when
// standard output or standard error is a terminal (a no-op where terminals
// interpret the sequences anyway). On Windows it also sets the console's
// output code page to UTF-8, the program's text encoding; both are set back
// when the process exits.
void init();

}  // namespace brix::term
