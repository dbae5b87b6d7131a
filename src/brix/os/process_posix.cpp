/*
 * Linux and POSIX versions of the process queries. The program file comes from the /proc/self/exe
 * link, and the arguments are argv without its first entry. The processor count starts from the
 * affinity mask, or from the online processors when that gives nothing. It is then lowered to the
 * tightest cgroup CPU quota, read from small /proc and /sys files; a file that is missing or
 * unreadable adds no limit.
 */
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "brix/os/eintr_posix.h"
#include "brix/os/os_error.h"
#include "brix/os/process.h"

namespace brix::os {

std::filesystem::path executable_path() {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw OsError("cannot find the program file", "/proc/self/exe", ec);
    return path;
}

std::vector<std::string> arguments(int argc, char** argv) {
    // std::min(argc, 1) skips the program name only when there is one, so argc 0 gives an empty
    // vector rather than a range starting past its end.
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

long process_id() {
    return static_cast<long>(::getpid());
}

namespace {

// The start of a small system file (/proc, /sys), or nothing when it can't be read.
std::optional<std::string> read_small_file(const std::string& path) {
    const int fd = retry_on_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) return std::nullopt;
    // A single read of at most 4096 bytes: anything past that, or past what one read returns, is
    // left out.
    std::string text(4096, '\0');
    const ssize_t n = retry_on_eintr([&] { return ::read(fd, text.data(), text.size()); });
    ::close(fd);
    if (n < 0) return std::nullopt;
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::optional<long long> parse_number(std::string_view text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text that does not start with a number, such as "max" in cpu.max, gives nothing; trailing
    // text such as a newline is ignored because from_chars stops at it.
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// Processors a quota of `quota` per `period` keeps busy, rounded up.
std::optional<unsigned> quota_cpus(std::optional<long long> quota,
                                   std::optional<long long> period) {
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    // Division rounded up: a quota of 150000 per period of 100000 gives (150000 + 99999) / 100000
    // = 2 processors. A non-positive quota, as v1 writes -1 for no limit, gives nothing.
    return static_cast<unsigned>(std::max<long long>(1, (*quota + *period - 1) / *period));
}

// The tightest CPU quota on the way from this process's cgroup up to the
// root: cgroup v2 ("QUOTA PERIOD" or "max PERIOD" in cpu.max at each level),
// else the v1 cpu controller's own files.
std::optional<unsigned> cgroup_cpu_limit() {
    std::optional<unsigned> limit;
    const auto tighten = [&](std::optional<unsigned> cpus) {
        if (cpus && (!limit || *cpus < *limit)) limit = cpus;
    };
    if (const auto groups = read_small_file("/proc/self/cgroup")) {
        // The v2 line is "0::/PATH".
        const std::size_t at = groups->find("0::/");
        // The match must start a line, so that "0::/" inside another line is not taken for the v2
        // entry.
        if (at != std::string::npos && (at == 0 || (*groups)[at - 1] == '\n')) {
            // Keeps the path from its leading slash to the line end, so "0::/a/b\n" gives "/a/b".
            // When no newline follows, the length wraps to a huge value and substr takes the rest
            // of the text.
            std::string group = groups->substr(at + 3, groups->find('\n', at) - at - 3);
            for (;;) {
                if (const auto max = read_small_file("/sys/fs/cgroup" + group + "/cpu.max")) {
                    const std::size_t blank = max->find(' ');
                    if (blank != std::string::npos)
                        tighten(quota_cpus(parse_number(std::string_view(*max).substr(0, blank)),
                                           parse_number(std::string_view(*max).substr(blank + 1))));
                }
                // Walks up one level per pass ("/a/b", then "/a", then "/"), reading cpu.max at
                // each, and stops after the root.
                if (group == "/" || group.empty()) break;
                const std::size_t slash = group.rfind('/');
                group = slash == 0 ? "/" : group.substr(0, slash);
            }
        }
    }
    // The v1 files are read as well, whichever layout is mounted; each missing file simply gives
    // no limit.
    if (const auto quota = read_small_file("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"))
        if (const auto period = read_small_file("/sys/fs/cgroup/cpu/cpu.cfs_period_us"))
            tighten(quota_cpus(parse_number(*quota), parse_number(*period)));
    return limit;
}

}  // namespace

unsigned usable_cpu_count() {
    unsigned cpus = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    // A failed affinity query leaves cpus at 0, so the online processor count is used instead.
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        cpus = static_cast<unsigned>(CPU_COUNT(&set));
    if (cpus == 0) {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        cpus = online > 0 ? static_cast<unsigned>(online) : 1;
    }
    // The quota only lowers the count: 8 allowed processors under a 2-processor quota give 2.
    if (const auto limit = cgroup_cpu_limit()) cpus = std::min(cpus, *limit);
    return std::max(cpus, 1u);
}

}  // namespace brix::os
