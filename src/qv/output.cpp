/*
 * Routes every console chunk. A stream set by set_output_for_tests takes precedence; otherwise an
 * open OutputBatch makes standard output buffered, and failing both, each chunk is written and
 * flushed at once. The routing state is atomics read by every thread.
 */
#include "qv/output.h"

#include <atomic>

#include "brix/os/standard_streams.h"

namespace qv {
namespace {

std::atomic<std::ostream*> redirected_output{nullptr};
std::atomic<std::ostream*> redirected_error_output{nullptr};
std::atomic<int> open_batches{0};

void write_and_flush(std::ostream& stream, std::string_view chunk) {
    stream.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    stream.flush();
}

}  // namespace

// The real streams are written through the C library: no C++ stream need be
// built for a command that only prints.
void print_chunk(std::string_view chunk) {
    if (std::ostream* target = redirected_output.load())
        write_and_flush(*target, chunk);
    else if (open_batches.load() > 0)
        brix::os::buffer_standard_output(chunk);
    else
        brix::os::write_standard_output(chunk);
}

void print_error_chunk(std::string_view chunk) {
    if (std::ostream* target = redirected_error_output.load())
        write_and_flush(*target, chunk);
    else
        brix::os::write_standard_error(chunk);
}

OutputBatch::OutputBatch() {
    ++open_batches;
}

OutputBatch::~OutputBatch() {
    // Only the last batch to close flushes. While a test stream is set, print_chunk sends chunks
    // there instead of buffering them.
    if (--open_batches == 0 && !redirected_output.load()) brix::os::flush_standard_output();
}

void set_output_for_tests(std::ostream* stream) {
    redirected_output.store(stream);
}

void set_error_output_for_tests(std::ostream* stream) {
    redirected_error_output.store(stream);
}

}  // namespace qv
