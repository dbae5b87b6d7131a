// The one writer of the program's console output. Everything shown on
// standard output (echo, progress displays) and the warnings on standard
// error pass through here, so tests can capture them and so that every chunk
// reaches the terminal at once.
#pragma once

#include <ostream>
#include <string_view>

namespace qv {

// Writes `chunk` to standard output unchanged (no line end added) in one write
// and flushes at once, unless an OutputBatch is open.
void print_chunk(std::string_view chunk);
// The same for standard error.
void print_error_chunk(std::string_view chunk);

// While one is open, standard output is not flushed after each chunk but
// written as the C library's buffer fills (on a terminal, line by line), and
// flushed when the last one closes: for commands that print many lines at
// once, which a flush per line would slow down many times over. Nothing that
// must show at once (a progress display, a prompt) belongs inside one.
class OutputBatch {
  public:
    OutputBatch();
    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;
};

// For tests: send standard output (or standard error) chunks to `stream`
// instead; nullptr restores the real stream.
void set_output_for_tests(std::ostream* stream);
void set_error_output_for_tests(std::ostream* stream);

}  // namespace qv
