/*
 * Checks that text written to stdout or stderr, through either the write function or the stream
 * object, is filtered by the escape policy set for that stream. Each run happens in a child whose
 * stream descriptor is redirected to a temporary file, and the test compares that file's bytes.
 */
#include "brix/os/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "support/child_process.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace brix::os {
namespace {

// What `write` sends to the stream, run in a child whose stream is a file.
std::string written_to(StandardStream stream, const std::function<void()>& write) {
    valdex::testing::TempDir tmp;
    const auto file = tmp.path() / "stream.txt";
    // The policy changes and the redirected descriptor end with the child, so the parent's own
    // streams are untouched; the child's exit status is checked below.
    const int status = valdex::testing::run_in_child([&] {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO);
        write();
        return 0;
    });
    EXPECT_EQ(status, 0);
    return valdex::testing::read_file(file);
}

TEST(StandardStreamsTest, BothWaysOfWritingPassWhatThePolicyLetsThrough) {
    for (const StandardStream stream : {StandardStream::Output, StandardStream::Error}) {
        const bool output = stream == StandardStream::Output;
        const auto write = output ? write_standard_output : write_standard_error;
        std::ostream& out = output ? standard_output() : standard_error();
        EXPECT_EQ(written_to(stream,
                             [&] {
                                 write("\x1b[1mas it is\x1b[0m\n");
                                 set_escape_policy(stream, {.styles = false});
                                 write("\x1b[1mplain\x1b[0m \r\x1b[0K\n");
                                 // Pieces of one write are joined until the flush.
                                 out << "\x1b[3" << '1' << "mred\x1b[0m\n" << std::flush;
                                 // A flush passes on what it leaves unfinished.
                                 out << "\x1b[" << std::flush << "31m\n" << std::flush;
                                 // A policy sets both switches at once: here styles pass again,
                                 // the erase-line sequence is dropped and the bare carriage return
                                 // stays.
                                 set_escape_policy(stream, {.cursor_control = false});
                                 write("\x1b[1mbold\x1b[0m \r\x1b[0K\n");
                             }),
                  "\x1b[1mas it is\x1b[0m\nplain \r\x1b[0K\nred\n\x1b[31m\n"
                  "\x1b[1mbold\x1b[0m \r\n")
            << (output ? "stdout" : "stderr");
    }
}

}  // namespace
}  // namespace brix::os
