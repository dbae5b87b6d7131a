#include "tools/pack/packer.h"

#include <system_error>
#include <vector>

#include "brix/bundle/bundle.h"
#include "brix/digest/file_time.h"
#include "brix/errors/user_error.h"
#include "brix/os/os_error.h"
#include "brix/os/process.h"
#include "brix/os/temp_dir.h"
#include "brix/os/utf8_path.h"
#include "qv/progress.h"
#include "tools/pack/source_tree.h"
#include "tools/pack/target_system.h"
#include "valdex/build_config.h"
#include "valdex/manifest/manifest.h"

namespace fs = std::filesystem;

namespace valdex::pack {

namespace {
// The system's reason goes into each message below, never a system error as
// its cause: an error is reported as a user error only when its deepest
// cause is one, and all of these are the user's to mend.
[[noreturn]] void fail(const std::string& what, const fs::path& path, std::error_code ec) {
    throw brix::UserError(what + " " + brix::os::path_utf8(path) + ": " +
                          brix::os::error_reason(ec));
}

// A directory beside the output that holds everything until it is moved in
// place; removed with whatever is left in it.
std::unique_ptr<brix::os::PrivateTempDir> make_staging_dir(const fs::path& out_dir) {
    try {
        return std::make_unique<brix::os::PrivateTempDir>(".valdex-pack-", out_dir);
    } catch (const brix::os::OsError& e) {
        fail("Cannot write in", out_dir, e.code());
    }
}

void check_directories(const PackOptions& options) {
    std::error_code ec;
    if (!fs::is_directory(options.src_dir, ec))
        throw brix::UserError(
            "The source directory " + options.src_dir.string() +
            (fs::exists(options.src_dir, ec) ? " is not a directory" : " does not exist"));
    const fs::path src = fs::canonical(options.src_dir, ec);
    if (ec) fail("Cannot read the source directory", options.src_dir, ec);
    const fs::path out = fs::weakly_canonical(fs::absolute(options.out_dir), ec);
    if (ec) fail("Cannot write in", options.out_dir, ec);
    if (lies_within(out, src))
        throw brix::UserError("The output directory " + options.out_dir.string() +
                              " lies inside the source directory " + options.src_dir.string() +
                              "; the payload would pack itself");
}

void make_out_dir(const fs::path& out_dir) {
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    if (ec) fail("Cannot create the output directory", out_dir, ec);
}

// Moves `from` to `to`, replacing what is there; an existing `to` goes to
// `trash` first (inside the staging directory, removed with it).
void move_into_place(const fs::path& from, const fs::path& to, const fs::path& trash) {
    std::error_code ec;
    // A directory cannot be renamed over a non-empty one: the old one moves aside first.
    if (fs::is_directory(fs::symlink_status(to))) {
        fs::rename(to, trash, ec);
        if (ec) fail("Cannot replace", to, ec);
    }
    fs::rename(from, to, ec);
    if (ec) fail("Cannot write", to, ec);
}

// Checks the payload name of every file of `files`: names that Windows
// cannot hold are refused here, where they can still be changed,
// rather than by every installer, and so are names too long for the system
// of `limits`, even below its shortest folder. Names that differ only in
// letter case are refused when that system takes them for one (Windows):
// the template is the installer that will write them.
void check_payload_names(const std::vector<SourceEntry>& files,
                         const brix::os::NameLimits& limits) {
    const std::string shortest_dir = limits.utf16 ? "C:\\" : "/";
    std::vector<brix::RelPath> names;
    if (limits.folds_case) names.reserve(files.size());
    for (const SourceEntry& file : files) {
        file.name.check_safe();
        check_not_reserved(file.name);
        file.name.check_fits(limits, limits.shortest_dir, shortest_dir);
        if (limits.folds_case) names.push_back(file.name);
    }
    if (limits.folds_case) brix::check_distinct_on_windows(names);
}

// The archive of `files` and the manifest that lists them, in `bin_dir`.
PackResult write_payload(const PackOptions& options, const std::vector<SourceEntry>& files,
                         const fs::path& bin_dir) {
    Manifest manifest;
    manifest.app_name = options.app_name;
    manifest.app_version = options.app_version;
    manifest.archive_type = options.archive_type;
    switch (options.archive_type) {
        case ArchiveType::TarXz:
            manifest.archive_file = brix::RelPath("payload.tar.xz");
            break;
        case ArchiveType::TarZstd:
            manifest.archive_file = brix::RelPath("payload.tar.zst");
            break;
        case ArchiveType::SevenZip:
            manifest.archive_file = brix::RelPath("payload.7z");
            break;
    }

    PackResult result;
    result.archive = bin_dir / manifest.archive_file;
    result.manifest = bin_dir / MANIFEST_FILE;
    std::int64_t total = 0;
    for (const SourceEntry& file : files) total += static_cast<std::int64_t>(file.size);
    const brix::filetools::LocalTimeZone zone;
    PayloadWriter writer(options.archive_type, result.archive, options.level);
    {
        // Compressing a large product takes a while; the display is the
        // console's only (it vanishes when done, and is never logged).
        const qv::ProgressCtx progress("Packing...", total);
        for (const SourceEntry& file : files) {
            const PackedFile packed =
                writer.add_file(file.name.str(), file.path, progress.advance());
            manifest.binaries.add(
                file.name,
                FileInfo{static_cast<std::int64_t>(packed.size), packed.hash,
                         zone.to_local(brix::filetools::file_time_to_utc_datetime(packed.mtime))});
            result.bytes += packed.size;
        }
        writer.finish();
    }
    try {
        write_manifest_file(result.manifest, manifest);
    } catch (const fs::filesystem_error& e) {
        fail("Cannot write", result.manifest, e.code());
    }
    result.files = manifest.binaries.size();
    return result;
}

// A copy of `program` at `target`, made under a temporary name first.
void copy_program(const fs::path& program, const fs::path& staging, const fs::path& target) {
    const fs::path temp = staging / target.filename();
    std::error_code ec;
    fs::copy_file(program, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) fail("Cannot copy the program", program, ec);
    move_into_place(temp, target, staging / "old-program");
}
}  // namespace

fs::path find_program(const PackOptions& options) {
    std::error_code ec;
    if (options.exe) {
        if (!fs::is_regular_file(*options.exe, ec))
            throw brix::UserError("The program " + options.exe->string() + " does not exist");
        return *options.exe;
    }
    // An installed packer finds the installed program; one in a build tree, the one beside it.
    const fs::path own_dir = brix::os::executable_path().parent_path();
    const fs::path installed =
        (own_dir / brix::os::utf8_path(TEMPLATE_DIR_FROM_BIN_DIR) / "valdex").lexically_normal();
    const fs::path beside = own_dir / "valdex";
    for (const fs::path& candidate : {installed, beside})
        if (fs::is_regular_file(candidate, ec)) return candidate;
    // A payload without its program installs nothing.
    throw brix::UserError("No valdex program to pack: neither " + brix::os::path_utf8(installed) +
                          " nor " + brix::os::path_utf8(beside) +
                          " exists; give one with --template PATH");
}

PackResult pack(const PackOptions& options) {
    check_directories(options);
    const fs::path program = find_program(options);
    // Everything the sources and their names can be refused for is found
    // before anything is written.
    const std::vector<SourceEntry> files = gather_sources(
        options.src_dir, options.follow_links ? LinkPolicy::FollowInside : LinkPolicy::Refuse);
    check_payload_names(files, name_limits_for(program));
    make_out_dir(options.out_dir);

    const auto staging = make_staging_dir(options.out_dir);
    const fs::path resource_root = staging->path() / "resources";
    const fs::path bin_dir = resource_root / BIN_REL_DIR;
    std::error_code ec;
    fs::create_directories(bin_dir, ec);
    if (ec) fail("Cannot write in", staging->path(), ec);
    PackResult result = write_payload(options, files, bin_dir);

    result.program = options.out_dir / program.filename();
    if (options.bundle) {
        brix::bundle::write_bundle(program, resource_root, *result.program);
        result.manifest.clear();
        result.archive.clear();
        return result;
    }
    const fs::path final_root = options.out_dir / ".valdex";
    fs::create_directories(final_root, ec);
    if (ec) fail("Cannot create", final_root, ec);
    move_into_place(bin_dir, final_root / BIN_REL_DIR, staging->path() / "old-payload");
    result.archive = final_root / BIN_REL_DIR / result.archive.filename();
    result.manifest = final_root / BIN_REL_DIR / MANIFEST_FILE;
    copy_program(program, staging->path(), *result.program);
    return result;
}

}  // namespace valdex::pack
