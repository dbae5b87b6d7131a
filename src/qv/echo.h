// `echo`: the one way the program prints messages. It prints values like a
// plain print, but hides confidential values, keeps quiet in quiet mode,
// expands tabs, puts the echo indentation before every new line and styles
// each line on its own, so that colours never run across line ends.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brix/text/colored.h"
#include "brix/value/value.h"

namespace qv {

// A function from text to text (a colour, bold); an empty one styles nothing.
using Style = brix::text::Style;

// Style of echo when none is given.
inline constexpr brix::text::ColorStyle default_style = brix::text::bold;
// Style of echoed command lines.
inline constexpr brix::text::ColorStyle cmdline_style = brix::text::green;
// Style of echoed directory changes.
inline constexpr brix::text::ColorStyle scm_style = cmdline_style;

// Where echo writes, and whether the cursor is at the start of a line.
class EchoState {
  public:
    using PrefixFunction = std::function<std::string()>;
    using ChunkPrinter = std::function<void(std::string_view)>;

    // `prefix` gives the text put before every new line, `printer` writes a chunk.
    EchoState(PrefixFunction prefix, ChunkPrinter printer);

    // Passes `chunk` to the printer; brix::AssertionError when it holds a "\n"
    // anywhere but at its end.
    void print_line_chunk(std::string_view chunk);
    // The text put before every new line.
    std::string prefix() const { return prefix_(); }
    // Held while one message is printed; not recursive.
    std::mutex& mutex() { return mutex_; }
    // Whether standard output counts as a terminal (see terminal.h).
    bool is_terminal() const;
    // The width of standard output in columns (see terminal.h).
    int columns() const;

    // Whether the next chunk starts a new line and so gets the prefix.
    bool indent_next_line = true;

  private:
    PrefixFunction prefix_;
    ChunkPrinter printer_;
    std::mutex mutex_;
};

// This thread's state: prefixed by echo_indent, printing through print_chunk.
EchoState& get_thread_local_echo_state();

struct EchoOptions {
    std::string sep = " ";   // put between the values
    std::string end = "\n";  // put after the last value
    bool force = false;      // print even in quiet mode
    // Applied to each line; not given means the function's default (bold for
    // echo, none for echo_output); an empty Style means none.
    std::optional<Style> style = std::nullopt;
    // Gives the state to print through; empty means this thread's state.
    std::function<EchoState&()> get_echo_state = nullptr;
};

// Prints the text forms of `values` joined by `sep` and followed by `end`.
void echo(const std::vector<brix::Value>& values = {}, const EchoOptions& options = {});

// Echoes `output` one indentation level deeper, unstyled unless a style is given.
void echo_output(const brix::Value& output, EchoOptions options = {});
// echo_output of each line in turn.
void echo_output_lines(const std::vector<std::string>& lines, const EchoOptions& options = {});

}  // namespace qv
