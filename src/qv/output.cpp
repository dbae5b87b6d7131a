#include "qv/output.h"

#include <atomic>
#include <iostream>

namespace qv {
namespace {

std::atomic<std::ostream*> redirected_output{nullptr};
std::atomic<std::ostream*> redirected_error_output{nullptr};

void write_and_flush(std::ostream& stream, std::string_view chunk) {
    stream.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    stream.flush();
}

}  // namespace

void print_chunk(std::string_view chunk) {
    std::ostream* target = redirected_output.load();
    write_and_flush(target ? *target : std::cout, chunk);
}

void print_error_chunk(std::string_view chunk) {
    std::ostream* target = redirected_error_output.load();
    write_and_flush(target ? *target : std::cerr, chunk);
}

void set_output_for_tests(std::ostream* stream) {
    redirected_output.store(stream);
}

void set_error_output_for_tests(std::ostream* stream) {
    redirected_error_output.store(stream);
}

}  // namespace qv
