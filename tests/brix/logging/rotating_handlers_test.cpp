#include "brix/logging/rotating_handlers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "brix/errors/interrupt.h"
#include "brix/errors/user_error.h"
#include "brix/logging/rotating_bz2_file_handler.h"
#include "brix/logging/timed_rotating_file_handler.h"
#include "capture.h"
#include "support/child_process.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace brix::logging {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using valdex::testing::read_file;
using valdex::testing::write_file;

// 2013-01-12 (a Saturday) 10:00:00 UTC.
constexpr std::int64_t JAN_12_10H = 1357948800 + 10 * 3600;
constexpr std::int64_t HOUR = 3600;
constexpr std::int64_t DAY = 24 * HOUR;

// What a shell command prints on standard output, and its exit status.
std::pair<std::string, int> run(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Whether bzip2 finds `file` intact.
bool bz2_intact(const fs::path& file) {
    return run("bzip2 -tq '" + file.string() + "' 2>&1").second == 0;
}

std::string bz2_text(const fs::path& file) {
    return run("bzip2 -dc '" + file.string() + "'").first;
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// One line of 100 bytes with its line end: "record 7" padded with dots.
std::string numbered_line(int n) {
    std::string line = "record " + std::to_string(n);
    line.resize(99, '.');
    return line;
}

// 100 random hexadecimal digits: text that bzip2 halves at best.
std::string hex_line(int seed) {
    const std::string bytes = valdex::testing::random_bytes(50, static_cast<std::uint32_t>(seed));
    std::string line;
    for (const char byte : bytes) {
        line += "0123456789abcdef"[(static_cast<unsigned char>(byte) >> 4) & 15];
        line += "0123456789abcdef"[static_cast<unsigned char>(byte) & 15];
    }
    return line;
}

std::string numbered_lines(int first, int last) {
    std::string text;
    for (int n = first; n <= last; ++n) text += numbered_line(n) + "\n";
    return text;
}

class RotatingTest : public testing::LoggingTest {
  protected:
    // Hands `message` to `handler` as a record of the logger "rot".
    static void log_to(Handler& handler, const std::string& message) {
        LogRecord record = make_record("rot", INFO, message, {}, std::source_location::current());
        handler.handle(record);
    }
    void expect_bz2_files_intact() const {
        for (const auto& name : names_in(dir)) {
            if (name.ends_with(".bz2")) {
                EXPECT_TRUE(bz2_intact(dir / name)) << name;
            }
        }
    }
    int reports_containing(std::string_view text) const {
        int count = 0;
        const std::string all = errors.str();
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++count;
        return count;
    }

    valdex::testing::TempDir tmp;
    fs::path dir = tmp.path();
    fs::path file = dir / "app.log";
};

TEST_F(RotatingTest, Bz2BackupsShiftAndThePlainFileStartsAfresh) {
    RotatingBz2FileHandler handler(file, "a", 1000, 2);
    // Nine 100-byte records fill 900 bytes; the tenth would bring the plain
    // file to exactly 1000 and goes to a new file. Three rotations by 28.
    for (int n = 1; n <= 28; ++n) log_to(handler, numbered_line(n));
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"app.log", "app.log.bz2", "app.log.bz2.1.bz2",
                                                    "app.log.bz2.2.bz2"}));
    EXPECT_EQ(read_file(file), numbered_lines(28, 28));
    handler.close();
    EXPECT_EQ(bz2_text(dir / "app.log.bz2"), numbered_lines(28, 28));
    EXPECT_EQ(bz2_text(dir / "app.log.bz2.1.bz2"), numbered_lines(19, 27));
    EXPECT_EQ(bz2_text(dir / "app.log.bz2.2.bz2"), numbered_lines(10, 18));
    expect_bz2_files_intact();
    EXPECT_EQ(errors.str(), "");
}

TEST_F(RotatingTest, Bz2WithoutBackupsKeepsAllCompressed) {
    RotatingBz2FileHandler handler(file, "a", 1000, 0);
    for (int n = 1; n <= 12; ++n) log_to(handler, numbered_line(n));
    handler.close();
    EXPECT_EQ(read_file(file), numbered_lines(10, 12));
    EXPECT_EQ(bz2_text(dir / "app.log.bz2"), numbered_lines(1, 12));
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"app.log", "app.log.bz2"}));
}

TEST_F(RotatingTest, EncodingChangesThePlainFileOnly) {
    RotatingBz2FileHandler handler(file, "a", 0, 0, "latin-1");
    log_to(handler, "caf\xc3\xa9");
    handler.close();
    EXPECT_EQ(read_file(file), "caf\xe9\n");
    EXPECT_EQ(bz2_text(dir / "app.log.bz2"), "caf\xc3\xa9\n");
}

TEST_F(RotatingTest, LaterRunsAppendStreamsOrStartAfresh) {
    for (const char* words : {"first run", "second run"}) {
        RotatingBz2FileHandler handler(file, "a", 10'000, 2);
        log_to(handler, words);
    }
    EXPECT_EQ(read_file(file), "first run\nsecond run\n");
    EXPECT_EQ(bz2_text(dir / "app.log.bz2"), "first run\nsecond run\n");
    EXPECT_TRUE(bz2_intact(dir / "app.log.bz2"));

    {
        RotatingBz2FileHandler handler(file, "w", 0, 0);
        log_to(handler, "third run");
    }
    EXPECT_EQ(read_file(file), "third run\n");
    EXPECT_EQ(bz2_text(dir / "app.log.bz2"), "third run\n");
}

TEST_F(RotatingTest, Bz2TwinCatchesUpWithoutAFlush) {
    RotatingBz2FileHandler handler(file, "a", 0, 0);
    log_to(handler, "a lone record");
    // Records that wait are compressed after a short while, not at close only.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (bz2_text(dir / "app.log.bz2").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(bz2_text(dir / "app.log.bz2"), "a lone record\n");
}

// An empty file is no bzip2 file: a new file gets an empty stream at once
// (a run may be killed before its first records are written), and so does
// an empty one another program left.
TEST_F(RotatingTest, AFileWithoutRecordsIsAValidBz2File) {
    for (const bool left_empty : {false, true}) {
        if (left_empty) write_file(dir / "app.log.bz2", "");
        RotatingBz2FileHandler handler(file, "a", 1000, 2);
        EXPECT_TRUE(bz2_intact(dir / "app.log.bz2"));
        handler.close();
        EXPECT_TRUE(bz2_intact(dir / "app.log.bz2"));
        EXPECT_EQ(bz2_text(dir / "app.log.bz2"), "");
    }
}

TEST_F(RotatingTest, DelayOpensBothFilesAtTheFirstRecord) {
    RotatingBz2FileHandler handler(file, "a", 0, 0, std::nullopt, true);
    EXPECT_TRUE(names_in(dir).empty());
    log_to(handler, "now");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"app.log", "app.log.bz2"}));
}

// A run killed while it writes leaves compressed files that are whole, as
// they are at once and after a later run appended to them: killed before
// its first records were compressed, and while it rotates every 500
// records.
TEST_F(RotatingTest, Bz2FilesStayIntactWhenTheWriterIsKilled) {
    for (const bool rotating : {false, true}) {
        SCOPED_TRACE(rotating ? "while rotating" : "before the first stream");
        const fs::path folder = dir / (rotating ? "rotating" : "first");
        fs::create_directories(folder);
        const fs::path log = folder / "app.log";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RotatingBz2FileHandler handler(log, "a", 50'000, 3);
            for (int n = 0;; ++n) log_to(handler, numbered_line(n));
        }
        const auto killed_when = [&] {
            if (rotating) return fs::exists(folder / "app.log.bz2.2.bz2");
            std::error_code ec;
            return fs::file_size(log, ec) > 0 && !ec;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!killed_when() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (rotating) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_TRUE(killed_when());

        std::size_t bz2_files = 0;
        for (const auto& name : names_in(folder)) {
            if (!name.ends_with(".bz2")) continue;
            ++bz2_files;
            EXPECT_TRUE(bz2_intact(folder / name)) << name << " right after the kill";
        }
        // Killed amid a rotation, F.bz2 may be missing: renamed, its
        // successor not made yet.
        EXPECT_GE(bz2_files, rotating ? 3u : 1u);
        EXPECT_EQ(read_file(log).size() % 100, 0u) << "records are written whole";
        {
            RotatingBz2FileHandler handler(log, "a", 50'000, 3);
            log_to(handler, "after the kill");
        }
        for (const auto& name : names_in(folder)) {
            if (name.ends_with(".bz2")) {
                EXPECT_TRUE(bz2_intact(folder / name)) << name;
            }
        }
        const std::string compressed = bz2_text(folder / "app.log.bz2");
        ASSERT_TRUE(compressed.ends_with("after the kill\n"));
        // The killed run's compressed records are whole records.
        EXPECT_EQ((compressed.size() - 15) % 100, 0u);
    }
}

// Two runs logging to the same rotating files at once: every record ends
// up in exactly one file (the compressed ones, for the bz2 handler, whose
// plain file holds only the latest records), and every bzip2 file is whole.
TEST_F(RotatingTest, TwoRunsShareTheRotatingFiles) {
    constexpr int RECORDS = 3000;  // 105 bytes each: about 30 rotations
    for (const bool bz2 : {false, true}) {
        SCOPED_TRACE(bz2 ? "bz2" : "plain");
        const fs::path folder = dir / (bz2 ? "bz2" : "plain");
        fs::create_directories(folder);
        const fs::path log = folder / "app.log";
        std::vector<pid_t> children;
        for (int run = 0; run < 2; ++run) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child > 0) {
                children.push_back(child);
                continue;
            }
            int status = 0;
            try {
                std::unique_ptr<Handler> handler;
                if (bz2) {
                    handler = std::make_unique<RotatingBz2FileHandler>(log, "a", 20'000, 1000);
                } else {
                    handler =
                        std::make_unique<handlers::RotatingFileHandler>(log, "a", 20'000, 1000);
                }
                for (int n = 0; n < RECORDS; ++n)
                    log_to(*handler, "run " + std::to_string(run) + " " + numbered_line(n));
                handler->close();
                status = errors.str().empty() ? 0 : 2;
            } catch (...) {
                status = 1;
            }
            std::_Exit(status);
        }
        for (const pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }

        std::map<std::string, int> found;  // record -> how often
        std::string live;
        for (const auto& name : names_in(folder)) {
            const fs::path path = folder / name;
            if (bz2 && name == "app.log") {
                live = read_file(path);
                continue;
            }
            if (bz2) {
                EXPECT_TRUE(bz2_intact(path)) << name;
            }
            std::istringstream lines(bz2 ? bz2_text(path) : read_file(path));
            for (std::string line; std::getline(lines, line);) ++found[line];
        }
        EXPECT_GT(names_in(folder).size(), 20u) << "the files were rotated";
        EXPECT_EQ(found.size(), 2u * RECORDS);
        for (const auto& [line, count] : found) {
            ASSERT_EQ(count, 1) << line;
            ASSERT_EQ(line.size(), 105u) << line;
        }
        std::istringstream lines(live);
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(found.count(line), 1u) << "the plain file's records are compressed too";
    }
}

// A file that cannot be rotated is reported once; no record is lost.
TEST_F(RotatingTest, RotationFailureIsReportedOnceAndLosesNothing) {
    // A folder in the way of the first backup cannot be replaced by a file.
    write_file(dir / "app.log.bz2.1.bz2" / "keep", "x");
    {
        RotatingBz2FileHandler handler(file, "a", 300, 1);
        for (int n = 1; n <= 10; ++n) log_to(handler, numbered_line(n));
        EXPECT_TRUE(handler.rotation_failed());
    }
    EXPECT_EQ(reports_containing("cannot be rotated"), 1) << errors.str();
    EXPECT_EQ(reports_containing("Logging error"), 0) << errors.str();
    EXPECT_THAT(errors.str(), HasSubstr("app.log.bz2.1.bz2"));
    EXPECT_EQ(bz2_text(dir / "app.log.bz2"), numbered_lines(1, 10));
    EXPECT_TRUE(bz2_intact(dir / "app.log.bz2"));
    // The plain file was deleted before the compressed one could not move.
    EXPECT_EQ(read_file(file), numbered_lines(3, 10));
}

TEST_F(RotatingTest, DeletedFolderIsReportedOnceAndTheRunGoesOn) {
    const fs::path gone = dir / "logs";
    fs::create_directories(gone);
    RotatingBz2FileHandler bz2(gone / "app.log", "a", 300, 2);
    handlers::RotatingFileHandler plain(gone / "plain.log", "a", 300, 2);
    log_to(bz2, numbered_line(1));
    log_to(plain, numbered_line(1));
    fs::remove_all(gone);
    for (int n = 2; n <= 20; ++n) {
        log_to(bz2, numbered_line(n));
        log_to(plain, numbered_line(n));
    }
    EXPECT_EQ(reports_containing("cannot be rotated"), 2) << errors.str();
    EXPECT_EQ(reports_containing("Logging error"), 0) << errors.str();
}

// A twin that does not end with a whole bzip2 stream (cut short by a full
// disk or a crash, or no bzip2 file at all) would hide every record added
// after it from bzip2: it is moved aside, next to an earlier one rather
// than over it, with a warning, and a new twin is started.
TEST_F(RotatingTest, ADamagedTwinIsMovedAsideAndANewOneStarted) {
    struct Case {
        const char* name;
        std::function<std::string(std::string)> damage;
        bool earlier_damaged;  // a twin moved aside before is there
    };
    const Case cases[] = {
        {"cut by 20 bytes", [](std::string b) { return b.substr(0, b.size() - 20); }, false},
        {"cut by one byte", [](std::string b) { return b.substr(0, b.size() - 1); }, true},
        {"a stream's start after it", [](std::string b) { return b + "BZh91AY&SY"; }, false},
        {"a byte after it", [](std::string b) { return b + "x"; }, false},
        {"no bzip2 file", [](std::string) { return std::string("plain text\n"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        valdex::testing::TempDir own;
        const fs::path log = own / "app.log";
        const fs::path twin = own / "app.log.bz2";
        {
            RotatingBz2FileHandler handler(log, "a", 1'000'000, 2);
            log_to(handler, "first run");
        }
        const std::string damaged = c.damage(read_file(twin));
        write_file(twin, damaged);
        if (c.earlier_damaged) write_file(own / "app.log.bz2.damaged", "earlier");
        const fs::path aside =
            own / (c.earlier_damaged ? "app.log.bz2.damaged.1" : "app.log.bz2.damaged");
        errors.str("");
        {
            RotatingBz2FileHandler handler(log, "a", 1'000'000, 2);
            log_to(handler, "second run");
        }
        EXPECT_EQ(read_file(aside), damaged);
        if (c.earlier_damaged) {
            EXPECT_EQ(read_file(own / "app.log.bz2.damaged"), "earlier");
        }
        EXPECT_TRUE(bz2_intact(twin));
        EXPECT_EQ(bz2_text(twin), "second run\n");
        EXPECT_EQ(read_file(log), "first run\nsecond run\n");
        EXPECT_EQ(errors.str(), "Log file '" + twin.string() +
                                    "' is damaged (it does not end with a whole bzip2 stream, so "
                                    "records added to it could not be read): moved to '" +
                                    aside.string() + "', logging goes on in a new file.\n");
    }
}

// A whole twin is appended to, whichever bit its last stream ends on.
TEST_F(RotatingTest, AWholeTwinIsAppendedTo) {
    for (int records = 1; records <= 16; ++records) {
        valdex::testing::TempDir own;
        const fs::path log = own / "app.log";
        for (int run = 0; run < 2; ++run) {
            RotatingBz2FileHandler handler(log, "a", 1'000'000, 2);
            if (run == 0) {
                for (int n = 1; n <= records; ++n) log_to(handler, numbered_line(n));
            } else {
                log_to(handler, "second run");
            }
        }
        EXPECT_EQ(bz2_text(own / "app.log.bz2"), numbered_lines(1, records) + "second run\n");
        EXPECT_EQ(names_in(own.path()), (std::set<std::string>{"app.log", "app.log.bz2"}));
    }
    EXPECT_EQ(errors.str(), "");
}

// A full disk (here the file size limit, which fails writes the same way)
// is shown once for each file, however many records it costs; the twin is
// cut back to its last whole stream, so the records written once there is
// room again can be read.
TEST_F(RotatingTest, WriteFailuresAreShownOnceAndLeaveTheTwinWhole) {
    const fs::path report = dir / "report.txt";
    const int status = valdex::testing::run_in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit unlimited{};
        ::getrlimit(RLIMIT_FSIZE, &unlimited);
        rlimit small = unlimited;
        small.rlim_cur = 16 * 1024;
        {
            RotatingBz2FileHandler handler(file, "a", 0, 0);
            ::setrlimit(RLIMIT_FSIZE, &small);
            // Random digits: the twin grows past the limit as well.
            for (int n = 0; n < 1000; ++n) log_to(handler, hex_line(n));
            handler.flush();
            ::setrlimit(RLIMIT_FSIZE, &unlimited);
            for (int n = 1; n <= 3; ++n) log_to(handler, numbered_line(n));
        }
        write_file(report, errors.str());
        return 0;
    });
    ASSERT_EQ(status, 0);
    const std::string reported = read_file(report);
    const auto count = [&](const std::string& text) {
        int found = 0;
        for (auto at = reported.find(text); at != std::string::npos;
             at = reported.find(text, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count("' cannot be written (File too large); the records it cannot take are lost."),
              2)
        << reported;
    EXPECT_EQ(count("Log file '" + file.string() + "' cannot be written"), 1) << reported;
    EXPECT_EQ(count("Log file '" + file.string() + ".bz2' cannot be written"), 1) << reported;
    EXPECT_EQ(count("Logging error"), 0) << reported;
    EXPECT_TRUE(bz2_intact(dir / "app.log.bz2"));
    EXPECT_TRUE(bz2_text(dir / "app.log.bz2").ends_with(numbered_lines(1, 3)));
    EXPECT_TRUE(read_file(file).ends_with(numbered_lines(1, 3)));
}

// The backups are found by listing the folder once, not by looking for
// every number up to backupCount: with a count near 2^31 each rotation took
// minutes. Names that merely look like backups are left alone.
TEST_F(RotatingTest, AHugeBackupCountCostsOnlyTheBackupsThere) {
    for (const bool bz2 : {false, true}) {
        SCOPED_TRACE(bz2 ? "bz2" : "plain");
        valdex::testing::TempDir own;
        const fs::path log = own / "app.log";
        const int huge = std::numeric_limits<int>::max();
        std::unique_ptr<Handler> handler;
        if (bz2) {
            handler = std::make_unique<RotatingBz2FileHandler>(log, "a", 1, huge);
        } else {
            handler = std::make_unique<handlers::RotatingFileHandler>(log, "a", 1, huge);
        }
        for (int n = 1; n <= 4; ++n) log_to(*handler, numbered_line(n));
        handler->close();
        const std::string prefix = bz2 ? "app.log.bz2." : "app.log.";
        const std::string suffix = bz2 ? ".bz2" : "";
        const auto text = [&](const std::string& name) {
            return bz2 ? bz2_text(own / name) : read_file(own / name);
        };
        EXPECT_EQ(text(prefix + "1" + suffix), numbered_lines(3, 3));
        EXPECT_EQ(text(prefix + "2" + suffix), numbered_lines(2, 2));
        EXPECT_EQ(text(prefix + "3" + suffix), numbered_lines(1, 1));
        EXPECT_EQ(read_file(log), numbered_lines(4, 4));
        EXPECT_EQ(names_in(own.path()).size(), bz2 ? 5u : 4u);
    }

    // backupCount 2: the second is replaced, the first moves up; a number
    // written otherwise, or beyond the count, is no backup of this handler.
    for (const char* name : {"app.log.1", "app.log.2", "app.log.01", "app.log.5", "app.log.1x"})
        write_file(dir / name, name);
    handlers::RotatingFileHandler handler(file, "a", 150, 2);
    log_to(handler, numbered_line(1));
    log_to(handler, numbered_line(2));
    EXPECT_EQ(read_file(dir / "app.log.2"), "app.log.1");
    EXPECT_EQ(read_file(dir / "app.log.1"), numbered_lines(1, 1));
    for (const char* name : {"app.log.01", "app.log.5", "app.log.1x"})
        EXPECT_EQ(read_file(dir / name), name);
}

// Ctrl+C (the flag SIGINT and SIGTERM set) stops a rotation with every file
// where it was and the record in the live file; nothing is reported, and
// the next record rotates once the flag is down.
TEST_F(RotatingTest, CtrlCStopsARotationWithEveryFileInPlace) {
    brix::install_interrupt_handler();
    for (const bool bz2 : {false, true}) {
        SCOPED_TRACE(bz2 ? "bz2" : "plain");
        valdex::testing::TempDir own;
        const fs::path log = own / "app.log";
        std::unique_ptr<Handler> handler;
        if (bz2) {
            handler = std::make_unique<RotatingBz2FileHandler>(log, "a", 150, 3);
        } else {
            handler = std::make_unique<handlers::RotatingFileHandler>(log, "a", 150, 3);
        }
        const fs::path first = own / (bz2 ? "app.log.bz2.1.bz2" : "app.log.1");
        const auto text = [&](const fs::path& path) {
            return bz2 ? bz2_text(path) : read_file(path);
        };
        log_to(*handler, numbered_line(1));
        log_to(*handler, numbered_line(2));  // rotates
        ASSERT_EQ(text(first), numbered_lines(1, 1));
        std::raise(SIGTERM);
        log_to(*handler, numbered_line(3));  // due, but not rotated
        handler->flush();
        EXPECT_EQ(text(first), numbered_lines(1, 1));
        EXPECT_FALSE(fs::exists(own / (bz2 ? "app.log.bz2.2.bz2" : "app.log.2")));
        EXPECT_TRUE(read_file(log).ends_with(numbered_lines(3, 3)));
        brix::reset_interrupt_for_tests();
        log_to(*handler, numbered_line(4));
        handler->close();
        EXPECT_EQ(text(first), numbered_lines(2, 3));
        EXPECT_EQ(read_file(log), numbered_lines(4, 4));
    }
    EXPECT_EQ(errors.str(), "");
}

TEST_F(RotatingTest, PlainSizeRotationNumbersBackups) {
    handlers::RotatingFileHandler handler(file, "a", 1000, 2);
    for (int n = 1; n <= 28; ++n) log_to(handler, numbered_line(n));
    EXPECT_EQ(read_file(file), numbered_lines(28, 28));
    EXPECT_EQ(read_file(dir / "app.log.1"), numbered_lines(19, 27));
    EXPECT_EQ(read_file(dir / "app.log.2"), numbered_lines(10, 18));
    EXPECT_FALSE(fs::exists(dir / "app.log.3"));
}

class TimedRotatingTest : public RotatingTest {
  protected:
    handlers::TimedRotation midnight(int backup_count = 0) {
        handlers::TimedRotation rotation;
        rotation.when = "midnight";
        rotation.utc = true;
        rotation.backup_count = backup_count;
        rotation.clock = [this] { return now; };
        return rotation;
    }
    std::int64_t now = JAN_12_10H;
};

TEST_F(TimedRotatingTest, ScheduleByWhenIntervalAndTime) {
    struct Case {
        const char* when;
        int interval;
        std::optional<handlers::TimeOfDay> at_time;
        std::int64_t expected;  // after JAN_12_10H
    };
    const Case cases[] = {
        {"S", 1, std::nullopt, 1},
        {"m", 5, std::nullopt, 5 * 60},
        {"H", 2, std::nullopt, 2 * HOUR},
        {"D", 1, std::nullopt, DAY},
        {"MIDNIGHT", 1, std::nullopt, 14 * HOUR},
        {"MIDNIGHT", 2, std::nullopt, 14 * HOUR + DAY},
        {"MIDNIGHT", 1, handlers::TimeOfDay{13, 45, 0}, 3 * HOUR + 45 * 60},
        {"MIDNIGHT", 1, handlers::TimeOfDay{9, 30, 0}, DAY - 30 * 60},
        {"MIDNIGHT", 1, handlers::TimeOfDay{10, 0, 0}, DAY},
        {"W0", 1, std::nullopt, 14 * HOUR + DAY},      // Monday the 14th
        {"W5", 1, std::nullopt, 14 * HOUR + 6 * DAY},  // Saturday the 19th
        {"W6", 2, handlers::TimeOfDay{12, 0, 0}, 2 * HOUR + DAY + 7 * DAY},
    };
    for (const auto& c : cases) {
        handlers::TimedRotation rotation = midnight();
        rotation.when = c.when;
        rotation.interval = c.interval;
        rotation.at_time = c.at_time;
        rotation.delay = true;  // no file: the schedule counts from the clock
        const handlers::TimedRotatingFileHandler handler(file, rotation);
        EXPECT_EQ(handler.rollover_at() - JAN_12_10H, c.expected) << c.when << " " << c.interval;
    }
}

// Two handlers (as two runs would) on one file: the second notices that the
// first rotated, writes to the new file and does not rotate it again.
TEST_F(TimedRotatingTest, AFileAnotherWriterRotatedIsReopenedNotRotatedAgain) {
    handlers::TimedRotatingFileHandler first(file, midnight());
    handlers::TimedRotatingFileHandler second(file, midnight());
    log_to(first, "first on the 12th");
    log_to(second, "second on the 12th");
    now += DAY;
    log_to(first, "first on the 13th");
    log_to(second, "second on the 13th");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"app.log", "app.log.2013-01-12"}));
    EXPECT_EQ(read_file(dir / "app.log.2013-01-12"), "first on the 12th\nsecond on the 12th\n");
    EXPECT_EQ(read_file(file), "first on the 13th\nsecond on the 13th\n");
}

TEST_F(TimedRotatingTest, RotatedFilesCarryTheDateBeforeTheExtension) {
    TimedRotatingFileHandler handler(file, midnight());
    EXPECT_EQ(handler.base_name(), "app");
    EXPECT_EQ(handler.extensions(), "log");
    log_to(handler, "on the 12th");
    now += DAY;
    log_to(handler, "on the 13th");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"app.log", "app.2013-01-12.log.bz2"}));
    EXPECT_EQ(bz2_text(dir / "app.2013-01-12.log.bz2"), "on the 12th\n");
    EXPECT_TRUE(bz2_intact(dir / "app.2013-01-12.log.bz2"));
    EXPECT_EQ(read_file(file), "on the 13th\n");
}

TEST_F(TimedRotatingTest, CompressionMethodsAndLineProcessor) {
    struct Case {
        std::optional<std::string> compression;
        const char* rotated;
        const char* reader;  // command printing the rotated file's text
    };
    const Case cases[] = {
        {"gz", "app.2013-01-12.tar.log.gz", "gzip -dc"},
        {"none", "app.2013-01-12.tar.log", "cat"},
        {std::nullopt, "app.2013-01-12.tar.log.bz2", "bzip2 -dc"},
    };
    for (const auto& c : cases) {
        valdex::testing::TempDir own;
        now = JAN_12_10H;
        TimedRotatingFileHandler handler(own / "app.tar.log", midnight(), c.compression,
                                         resolve_line_processor("ext://Brix.Logging.strip_ansi"));
        log_to(handler, "\x1b[31;1mred\x1b[0m line");
        log_to(handler, "second line");
        now += DAY;
        log_to(handler, "next day");
        EXPECT_EQ(names_in(own.path()), (std::set<std::string>{"app.tar.log", c.rotated}));
        EXPECT_EQ(run(std::string(c.reader) + " '" + (own / c.rotated).string() + "'").first,
                  "red line\nsecond line\n")
            << c.rotated;
    }
}

TEST_F(TimedRotatingTest, AFileLeftFromAnEarlierDayIsRotatedAndAppended) {
    {
        TimedRotatingFileHandler handler(file, midnight());
        log_to(handler, "run 1");
        now += DAY;
        log_to(handler, "run 1, next day");
    }
    // The live file now changed on the 13th; a run on the 14th rotates it
    // under the 13th's name, and a file of that name keeps its content.
    write_file(dir / "app.2013-01-13.log.bz2", read_file(dir / "app.2013-01-12.log.bz2"));
    fs::last_write_time(file, std::chrono::file_clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(now))));
    now += DAY;
    TimedRotatingFileHandler handler(file, midnight());
    log_to(handler, "run 2");
    EXPECT_EQ(bz2_text(dir / "app.2013-01-13.log.bz2"), "run 1\nrun 1, next day\n");
    EXPECT_TRUE(bz2_intact(dir / "app.2013-01-13.log.bz2"));
    EXPECT_EQ(read_file(file), "run 2\n");
}

TEST_F(TimedRotatingTest, OnlyTheNewestBackupsAreKept) {
    const TimedRotatingFileHandler handler(file, midnight(3));
    write_file(dir / "app.2013-01-01.log.bz2", "");
    write_file(dir / "app.2013-01-02.log.bz2", "");
    // Not this handler's: another compressor's, another name base.
    write_file(dir / "app.2013-01-00.log.gz", "");
    write_file(dir / "application.2013-01-00.log.bz2", "");
    write_file(dir / "app.2013-01-00.txt.bz2", "");
    EXPECT_TRUE(handler.files_to_delete().empty()) << "two of three";
    write_file(dir / "app.2013-01-03.log.bz2", "");
    write_file(dir / "app.2013-01-04.log.bz2", "");
    write_file(dir / "app.2013-01-05", "");
    EXPECT_EQ(handler.files_to_delete(), (std::vector<fs::path>{dir / "app.2013-01-01.log.bz2",
                                                                dir / "app.2013-01-02.log.bz2"}));
}

TEST_F(TimedRotatingTest, RotatedSuffixesOfTheFacilitysHandler) {
    handlers::TimedRotation hourly = midnight();
    hourly.when = "H";
    const handlers::TimedRotatingFileHandler handler(file, hourly);
    struct Case {
        const char* suffix;
        bool rotated;
    };
    const Case cases[] = {
        {"2013-01-12_10", true},      {"2013-01-12_10.gz", true}, {"2013-01-12_10.bz2", true},
        {"2013-01-12", false},        {"2013-01-12_1", false},    {"2013-01-12_10.", false},
        {"2013-01-12_10.a.b", false}, {"2013-0a-12_10", false},   {"2013-01-12_10x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handler.is_rotated_suffix(c.suffix), c.rotated) << c.suffix;
}

TEST_F(TimedRotatingTest, RotationDeletesTheOldest) {
    for (int day = 1; day <= 4; ++day)
        write_file(dir / ("app.2013-01-0" + std::to_string(day) + ".log.bz2"), "");
    TimedRotatingFileHandler handler(file, midnight(2));
    log_to(handler, "12th");
    now += DAY;
    log_to(handler, "13th");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"app.log", "app.2013-01-04.log.bz2",
                                                    "app.2013-01-12.log.bz2"}));
}

// Ctrl+C while the ended period's file is compressed: it stays the live
// file, and the next record after the flag is down rotates it.
TEST_F(TimedRotatingTest, CtrlCStopsTheCompressionOfTheEndedPeriod) {
    brix::install_interrupt_handler();
    TimedRotatingFileHandler handler(file, midnight());
    log_to(handler, "on the 12th");
    now += DAY;
    std::raise(SIGINT);
    log_to(handler, "on the 13th");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"app.log"}));
    EXPECT_EQ(read_file(file), "on the 12th\non the 13th\n");
    brix::reset_interrupt_for_tests();
    log_to(handler, "later on the 13th");
    EXPECT_EQ(bz2_text(dir / "app.2013-01-12.log.bz2"), "on the 12th\non the 13th\n");
    EXPECT_EQ(read_file(file), "later on the 13th\n");
    EXPECT_EQ(errors.str(), "");
}

TEST(TimedRotatingCompanions, TimeParserAndFaults) {
    struct Good {
        const char* text;
        int hour, minute, second;
    };
    for (const Good& c :
         {Good{"13:45", 13, 45, 0}, Good{"7:05:09", 7, 5, 9}, Good{"00:00", 0, 0, 0}}) {
        const auto time = parse_time_of_day(c.text);
        EXPECT_EQ(time.hour * 10000 + time.minute * 100 + time.second,
                  c.hour * 10000 + c.minute * 100 + c.second)
            << c.text;
    }
    for (const char* bad :
         {"", "13", "24:00", "13:60", "12:00:60", "aa:bb", "13:45:", "1:2:3:4", "-1:00"}) {
        EXPECT_THROW(parse_time_of_day(bad), brix::UserValueError) << bad;
    }
    EXPECT_THROW(compressor_factory("zip"), brix::UserValueError);
    EXPECT_THROW(resolve_line_processor("ext://Brix.Logging.nope"), brix::UserValueError);
    EXPECT_FALSE(resolve_line_processor(brix::Value()));
}

}  // namespace
}  // namespace brix::logging
