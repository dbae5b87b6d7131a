#include "brix/os/standard_streams.h"

#include <cstdio>
#include <streambuf>

namespace brix::os {
namespace {

// A stream buffer with no buffer of its own: every character and every
// block goes straight to a C stream, so C and C++ writes interleave in order.
class StdioBuffer : public std::streambuf {
  public:
    explicit StdioBuffer(std::FILE* file) : file_(file) {}

  protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        return std::fputc(traits_type::to_char_type(ch), file_) == EOF ? traits_type::eof() : ch;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return static_cast<std::streamsize>(
            std::fwrite(text, 1, static_cast<std::size_t>(count), file_));
    }
    int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

  private:
    std::FILE* file_;
};

// A stream over a C stream; never destroyed, so that it stays usable in
// other objects' destructors at exit.
std::ostream& stream_over(std::FILE* file) {
    auto* buffer = new StdioBuffer(file);
    return *new std::ostream(buffer);
}

bool write_and_flush(std::FILE* file, std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fflush(file) == 0 && written;
}

}  // namespace

std::ostream& standard_output() {
    static std::ostream& stream = stream_over(stdout);
    return stream;
}

std::ostream& standard_error() {
    static std::ostream& stream = stream_over(stderr);
    return stream;
}

bool write_standard_output(std::string_view text) {
    return write_and_flush(stdout, text);
}

bool write_standard_error(std::string_view text) {
    return write_and_flush(stderr, text);
}

}  // namespace brix::os
