/*
 * Compresses a rotated file and picks the encoder by name. compress writes a temporary file: first
 * any earlier content of the target, then the source passed through feed_lines, which cuts the
 * read chunks into lines for the line processor and hands the result to the encoder, whose output
 * reaches the temporary file through a sink. Only after a successful flush is the temporary
 * renamed over the target and the source deleted. Any failure removes the temporary.
 */
#include "brix/logging/compressors.h"

#include <fstream>
#include <vector>

#include "brix/errors/error.h"
#include "brix/errors/interrupt.h"
#include "brix/errors/user_error.h"

namespace brix::logging {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t CHUNK = 1 << 20;

// Feeds `in` to `encoder`, line by line through `line_processor` when given.
void feed_lines(std::istream& in, StreamEncoder& encoder, const LineProcessor& line_processor,
                const ByteSink& sink) {
    std::vector<char> buffer(CHUNK);
    std::string carry;  // a line not yet ended
    std::string processed;
    while (in) {
        // Checked once per chunk, so an interrupt stops the loop between reads.
        brix::check_interrupt();
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // gcount gives the bytes actually read, so the short last read is fed too; that read also
        // makes the stream test false, which ends the loop.
        const std::string_view chunk(buffer.data(), static_cast<std::size_t>(in.gcount()));
        if (!line_processor) {
            encoder.feed(chunk, sink);
            continue;
        }
        processed.clear();
        std::size_t start = 0;
        for (auto end = chunk.find('\n'); end != std::string_view::npos;
             start = end + 1, end = chunk.find('\n', start)) {
            carry += chunk.substr(start, end - start);
            processed += line_processor(carry);
            processed += '\n';
            carry.clear();
        }
        // Text after the last newline waits in carry: a chunk ending in "ab" followed by one
        // starting "c\n" gives the processor "abc" whole.
        carry += chunk.substr(start);
        encoder.feed(processed, sink);
    }
    // A last line with no line end still goes through the processor but gets no newline added.
    if (line_processor && !carry.empty()) encoder.feed(line_processor(carry), sink);
    encoder.finish(sink);
}

void discard(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

}  // namespace

void Compressor::compress(const fs::path& source, const fs::path& destination,
                          const LineProcessor& line_processor) const {
    fs::path target = destination;
    target += ext_;
    fs::path temporary = target;
    temporary += ".tmp";
    const auto quoted = [](const fs::path& file) { return brix::quote_text(file.string()); };
    try {
        std::ifstream in(source, std::ios::binary);
        if (!in) throw brix::Error("cannot read " + quoted(source));
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw brix::Error("cannot write " + quoted(temporary));
        std::error_code ec;
        // Earlier content is copied first so the new stream follows it; an error while checking
        // existence counts as no file.
        if (fs::exists(target, ec)) {
            std::ifstream earlier(target, std::ios::binary);
            if (!earlier || !(out << earlier.rdbuf()))
                throw brix::Error("cannot read " + quoted(target));
        }
        const auto encoder = make_encoder_();
        feed_lines(in, *encoder, line_processor, [&](std::string_view bytes) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        });
        // Only bad() means a read error; eof with failbit is the normal end of the loop.
        if (in.bad()) throw brix::Error("cannot read " + quoted(source));
        // Flushing before close catches a failed write, such as on a full disk, while it can still
        // be reported.
        if (!out.flush()) throw brix::Error("cannot write " + quoted(temporary));
        out.close();
        fs::rename(temporary, target, ec);
        if (ec) throw brix::Error("cannot rename " + quoted(temporary) + ": " + ec.message());
        // The source goes last, so a failure here still leaves the compressed result in place.
        fs::remove(source, ec);
        if (ec) throw brix::Error("cannot delete " + quoted(source) + ": " + ec.message());
    } catch (const brix::UserBreak&) {
        discard(temporary);  // Ctrl+C: the source stays as it was
        throw;
    } catch (...) {
        discard(temporary);
        throw brix::Error("cannot compress " + quoted(source) + " to " + quoted(target),
                          std::current_exception());
    }
}

CompressorConstructor compressor_factory(const std::optional<std::string>& compression) {
    const std::string name = compression.value_or("bz2");
    if (name == "bz2" || name == "bzip2") {
        return [] { return Compressor(".bz2", [] { return make_bz2_encoder(); }); };
    }
    if (name == "gz" || name == "gzip") {
        return [] { return Compressor(".gz", [] { return make_gzip_encoder(); }); };
    }
    if (name == "none" || name.empty()) {
        return [] { return Compressor("", make_copy_encoder); };
    }
    throw brix::UserValueError("unknown compression " + brix::quote_text(name) +
                               " (bz2, gz or none)");
}

}  // namespace brix::logging
