#include "valdex/extract/verify.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "brix/errors/user_error.h"
#include "brix/text/plural.h"
#include "qv/echo.h"
#include "qv/echo_indent.h"
#include "qv/output.h"
#include "valdex/extract/extract.h"
#include "valdex/extract/file_check.h"
#include "valdex/extract/payload.h"
#include "valdex/extract/report.h"

namespace valdex {

namespace {

namespace fs = std::filesystem;

// The manifest, with every path checked (below `dest_dir` when there is
// one) before anything is looked at; kept to the end of the run.
const Manifest& read_payload_manifest(const std::optional<fs::path>& dest_dir = std::nullopt) {
    const Manifest& manifest = keep_until_exit(read_carried_manifest());
    check_installable(manifest.binaries, dest_dir);
    return manifest;
}

// The report line of a file that failed the check. Something at its place
// that is not the installed file, a link among them, differs.
std::string failed_entry(const brix::RelPath& path, FileState state) {
    return path.str() + (state == FileState::Missing ? " (missing)" : " (differs)");
}

}  // namespace

void verify(const fs::path& dest_dir) {
    info("Verifying Tessel binaries in " + dest_dir.string() + "...");
    std::size_t files = 0;
    {
        qv::EchoIndentScope indent;
        const Manifest& manifest = read_payload_manifest(dest_dir);
        files = manifest.binaries.size();
        std::error_code ec;
        if (!fs::is_directory(dest_dir, ec))
            throw brix::UserError("Cannot verify " + dest_dir.string() +
                                  ": the directory does not exist");
        NotOk bad;
        try {
            bad = check_files(manifest.binaries, dest_dir);
        } catch (const fs::filesystem_error& e) {
            // The user can mend this (permissions), so the reason goes into the message.
            throw brix::UserError("Cannot check " + e.path1().string() + ": " + e.code().message());
        }
        if (!bad.files.empty()) {
            // Only the lines listed are made, not one for each of a million missing files.
            std::vector<std::string> lines;
            for (std::size_t i = 0; i < std::min(bad.files.size(), DISPLAY_FILE_LINES_LIMIT); ++i)
                lines.push_back(failed_entry(bad.files[i].first, bad.states[i]));
            const std::string message =
                format_in_lines("Failed to verify:", lines, bad.files.size(), ":",
                                DISPLAY_FILE_LINES_LIMIT, "file");
            extract_logger().error(message);
            throw brix::UserError(message);
        }
    }
    info("All " + std::to_string(files) + " " +
         brix::text::noun_count_form(static_cast<std::int64_t>(files), "file") + " verified.");
}

void run_verify_command(const fs::path& dest_dir_as_typed) {
    echo_cmdline_call({"valdex", "verify", path_as_typed(dest_dir_as_typed)});
    qv::EchoIndentScope indent;
    verify(fs::absolute(dest_dir_as_typed));
}

void list_payload() {
    const Manifest& manifest = read_payload_manifest();
    std::int64_t total = 0;
    std::size_t width = 1;
    for (const auto& [path, file_info] : manifest.binaries) {
        total += file_info.size;
        width = std::max(width, std::to_string(file_info.size).size());
    }
    {
        const qv::OutputBatch batch;
        for (const auto& [path, file_info] : manifest.binaries) {
            std::string size = std::to_string(file_info.size);
            size.insert(0, width - size.size(), ' ');
            qv::echo({size + "  " + path.str()}, {.style = qv::Style()});
        }
    }
    const auto count = static_cast<std::int64_t>(manifest.binaries.size());
    info(std::to_string(count) + " " + brix::text::noun_count_form(count, "file") + " (" +
         std::to_string(total) + " bytes)");
}

}  // namespace valdex
