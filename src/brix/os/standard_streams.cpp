#include "brix/os/standard_streams.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <streambuf>

namespace brix::os {
namespace {

// One standard stream behind its escape policy. Writes that need no
// filtering (everything passes, or no ESC and nothing held back) take
// neither the lock nor a copy; the others go through the filter, one at a
// time, so that pieces of different threads are filtered as the stream
// would receive them.
class ConsoleStream {
  public:
    explicit ConsoleStream(std::FILE* file) : file_(file) {}

    void set_policy(EscapePolicy policy) {
        policy_.store(encode(policy), std::memory_order_relaxed);
    }
    EscapePolicy policy() const { return decode(policy_.load(std::memory_order_relaxed)); }

    // Writes `text`; with `flush`, also what is held back, and flushes the C stream.
    bool write(std::string_view text, bool flush) {
        const EscapePolicy policy = this->policy();
        if (!holding_.load(std::memory_order_acquire) &&
            (policy.passes_everything() || text.find('\x1b') == std::string_view::npos))
            return put(text, flush);
        std::lock_guard lock(mutex_);
        filter_.set_policy(policy);
        std::string out;
        out.reserve(text.size());
        filter_.filter(text, out);
        if (flush) filter_.finish(out);
        holding_.store(filter_.holding(), std::memory_order_release);
        return put(out, flush);
    }

  private:
    static unsigned encode(EscapePolicy policy) {
        return (policy.styles ? 1u : 0u) | (policy.cursor_control ? 2u : 0u);
    }
    static EscapePolicy decode(unsigned bits) {
        return {.styles = (bits & 1u) != 0, .cursor_control = (bits & 2u) != 0};
    }

    bool put(std::string_view text, bool flush) {
        // A flush alone writes nothing (and fwrite may not be handed no buffer).
        const bool written =
            text.empty() || std::fwrite(text.data(), 1, text.size(), file_) == text.size();
        return (!flush || std::fflush(file_) == 0) && written;
    }

    std::FILE* file_;
    std::atomic<unsigned> policy_{encode({})};
    std::atomic<bool> holding_{false};
    std::mutex mutex_;
    EscapeFilter filter_;
};

ConsoleStream& console_stream(StandardStream stream) {
    // Never destroyed, so that they stay usable in other objects' destructors at exit.
    static ConsoleStream& output = *new ConsoleStream(stdout);
    static ConsoleStream& error = *new ConsoleStream(stderr);
    return stream == StandardStream::Output ? output : error;
}

// A stream buffer with no buffer of its own: every character and every
// block goes straight to the console stream, so C and C++ writes interleave
// in order.
class ConsoleBuffer : public std::streambuf {
  public:
    explicit ConsoleBuffer(ConsoleStream& stream) : stream_(stream) {}

  protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return stream_.write(std::string_view(&c, 1), false) ? ch : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return stream_.write(std::string_view(text, static_cast<std::size_t>(count)), false) ? count
                                                                                             : 0;
    }
    int sync() override { return stream_.write({}, true) ? 0 : -1; }

  private:
    ConsoleStream& stream_;
};

std::ostream& stream_over(ConsoleStream& stream) {
    auto* buffer = new ConsoleBuffer(stream);
    return *new std::ostream(buffer);
}

}  // namespace

void set_escape_policy(StandardStream stream, EscapePolicy policy) {
    console_stream(stream).set_policy(policy);
}

EscapePolicy escape_policy(StandardStream stream) {
    return console_stream(stream).policy();
}

std::ostream& standard_output() {
    static std::ostream& stream = stream_over(console_stream(StandardStream::Output));
    return stream;
}

std::ostream& standard_error() {
    static std::ostream& stream = stream_over(console_stream(StandardStream::Error));
    return stream;
}

bool write_standard_output(std::string_view text) {
    return console_stream(StandardStream::Output).write(text, true);
}

bool write_standard_error(std::string_view text) {
    return console_stream(StandardStream::Error).write(text, true);
}

bool buffer_standard_output(std::string_view text) {
    return console_stream(StandardStream::Output).write(text, false);
}

bool flush_standard_output() {
    return console_stream(StandardStream::Output).write({}, true);
}

}  // namespace brix::os
