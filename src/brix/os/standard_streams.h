// The process's standard output and standard error: as C stdio writes for
// the hot path, and as C++ streams made on first use. Both pass through the
// console-colour layer: each stream has an escape policy (see
// escape_filter.h), everything passes until the program sets one, and what
// the policy drops never reaches the stream.
//
// The program does not include <iostream>. Its static initialisation builds
// eight standard stream objects and the classic locale at every start, a
// tenth of a short command's run, whether or not anything is ever written
// through them. These streams write through the C library's stdout and
// stderr, unbuffered on the C++ side, as std::cout and std::cerr do by
// default, so output written both ways keeps its order.
#pragma once

#include <ostream>
#include <string_view>

#include "brix/os/escape_filter.h"

namespace brix::os {

enum class StandardStream { Output, Error };

// What `stream` lets through from now on. Text without an escape character
// passes at the cost of one scan for it, without a copy.
void set_escape_policy(StandardStream stream, EscapePolicy policy);
EscapePolicy escape_policy(StandardStream stream);

// Standard output and standard error as C++ streams, built on first use. A
// sequence split between two writes is joined up to the next flush; a flush
// passes on what is unfinished as text.
std::ostream& standard_output();
std::ostream& standard_error();

// Writes `text` to standard output (or standard error) and flushes it, with
// no C++ stream involved; false when the write failed. Each call is a whole
// piece of output: a sequence it leaves unfinished is text.
bool write_standard_output(std::string_view text);
bool write_standard_error(std::string_view text);
// The same without the flush: the text may wait in the C library's buffer,
// and an unfinished sequence for the next write, until the next flush.
bool buffer_standard_output(std::string_view text);
// Writes what waits for standard output (a sequence left unfinished as
// text) and flushes it; false when that failed.
bool flush_standard_output();

}  // namespace brix::os
