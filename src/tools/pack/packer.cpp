#include "tools/pack/packer.h"

#include <system_error>
#include <vector>

#include "brix/bundle/bundle.h"
#include "brix/digest/file_time.h"
#include "brix/errors/user_error.h"
#include "brix/os/os_error.h"
#include "brix/os/process.h"
#include "brix/os/temp_dir.h"
#include "brix/resources/toc.h"
#include "tools/pack/target_system.h"
#include "valdex/build_config.h"
#include "valdex/manifest/manifest.h"

namespace fs = std::filesystem;

namespace valdex::pack {

namespace {
// `ec` as a cause naming `path`.
std::exception_ptr cause(const char* operation, const fs::path& path, std::error_code ec) {
    return std::make_exception_ptr(brix::os::OsError(operation, path, ec));
}

// A directory beside the output that holds everything until it is moved in
// place; removed with whatever is left in it.
std::unique_ptr<brix::os::PrivateTempDir> make_staging_dir(const fs::path& out_dir) {
    try {
        return std::make_unique<brix::os::PrivateTempDir>(".valdex-pack-", out_dir);
    } catch (const brix::os::OsError&) {
        throw brix::UserError("Cannot write in " + out_dir.string(), std::current_exception());
    }
}

bool is_within(const fs::path& path, const fs::path& dir) {
    const auto [dir_end, path_at] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
    return dir_end == dir.end();
}

void check_directories(const PackOptions& options) {
    std::error_code ec;
    if (!fs::is_directory(options.src_dir, ec))
        throw brix::UserError(
            "The source directory " + options.src_dir.string() +
            (fs::exists(options.src_dir, ec) ? " is not a directory" : " does not exist"));
    const fs::path src = fs::canonical(options.src_dir);
    const fs::path out = fs::weakly_canonical(fs::absolute(options.out_dir));
    if (is_within(out, src))
        throw brix::UserError("The output directory " + options.out_dir.string() +
                              " lies inside the source directory " + options.src_dir.string() +
                              "; the payload would pack itself");
}

void make_out_dir(const fs::path& out_dir) {
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    if (ec)
        throw brix::UserError("Cannot create the output directory " + out_dir.string(),
                              cause("cannot create directory", out_dir, ec));
}

// Moves `from` to `to`, replacing what is there; an existing `to` goes to
// `trash` first (inside the staging directory, removed with it).
void move_into_place(const fs::path& from, const fs::path& to, const fs::path& trash) {
    std::error_code ec;
    // A directory cannot be renamed over a non-empty one: the old one moves aside first.
    if (fs::is_directory(fs::symlink_status(to))) {
        fs::rename(to, trash, ec);
        if (ec)
            throw brix::UserError("Cannot replace " + to.string(), cause("cannot rename", to, ec));
    }
    fs::rename(from, to, ec);
    if (ec) throw brix::UserError("Cannot write " + to.string(), cause("cannot rename", from, ec));
}

// The name in the payload of every file of `files`, checked: a payload is
// for Windows, so names it cannot hold, or cannot tell apart, are refused
// here, where they can still be changed, rather than by every installer. So
// are names too long for the system of `limits`, even below its shortest
// folder. Each name is taken as this system gives it, whatever Windows
// would read in it.
std::vector<brix::RelPath> payload_names(const brix::resources::Toc& files,
                                         const brix::os::NameLimits& limits) {
    const std::string shortest_dir = limits.utf16 ? "C:\\" : "/";
    std::vector<brix::RelPath> names;
    names.reserve(files.size());
    for (const auto& [source, destination] : files) {
        names.push_back(destination / brix::RelPath::from_native(source.filename()));
        names.back().check_safe();
        names.back().check_fits(limits, limits.shortest_dir, shortest_dir);
    }
    brix::check_distinct_on_windows(names);
    return names;
}

// The archive and the manifest of every file below `src_dir`, in `bin_dir`,
// for the system of `limits`.
PackResult write_payload(const PackOptions& options, const fs::path& bin_dir,
                         const brix::os::NameLimits& limits) {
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

    brix::resources::Toc files;
    try {
        files = brix::resources::gather_files(options.src_dir);
    } catch (const fs::filesystem_error& e) {
        throw brix::UserError("Cannot read the source directory " + options.src_dir.string(),
                              std::current_exception());
    }
    PackResult result;
    result.archive = bin_dir / manifest.archive_file;
    result.manifest = bin_dir / MANIFEST_FILE;
    const brix::filetools::LocalTimeZone zone;
    const std::vector<brix::RelPath> names = payload_names(files, limits);
    PayloadWriter writer(options.archive_type, result.archive, options.level);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const brix::RelPath& name = names[i];
        const fs::path& source = files[i].source;
        const PackedFile packed = writer.add_file(name.str(), source);
        manifest.binaries.add(
            name,
            FileInfo{static_cast<std::int64_t>(packed.size), packed.hash,
                     zone.to_local(brix::filetools::file_time_to_utc_datetime(packed.mtime))});
        result.bytes += packed.size;
    }
    writer.finish();
    try {
        write_manifest_file(result.manifest, manifest);
    } catch (const fs::filesystem_error&) {
        throw brix::UserError("Cannot write " + result.manifest.string(), std::current_exception());
    }
    result.files = manifest.binaries.size();
    return result;
}

// A copy of `program` at `target`, made under a temporary name first.
void copy_program(const fs::path& program, const fs::path& staging, const fs::path& target) {
    const fs::path temp = staging / target.filename();
    std::error_code ec;
    fs::copy_file(program, temp, fs::copy_options::overwrite_existing, ec);
    if (ec)
        throw brix::UserError("Cannot copy the program " + program.string(),
                              cause("cannot copy file", program, ec));
    move_into_place(temp, target, staging / "old-program");
}
}  // namespace

std::optional<fs::path> find_program(const PackOptions& options) {
    std::error_code ec;
    if (options.exe) {
        if (!fs::is_regular_file(*options.exe, ec))
            throw brix::UserError("The program " + options.exe->string() + " does not exist");
        return options.exe;
    }
    // An installed packer finds the installed program; one in a build tree, the one beside it.
    const fs::path own_dir = brix::os::executable_path().parent_path();
    for (const fs::path& candidate :
         {own_dir / std::string(TEMPLATE_DIR_FROM_BIN_DIR) / "valdex", own_dir / "valdex"}) {
        if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal();
    }
    return std::nullopt;
}

PackResult pack(const PackOptions& options) {
    check_directories(options);
    const auto program = find_program(options);
    if (options.bundle && !program)
        throw brix::UserError("--bundle needs the valdex program: give it with --template PATH");
    make_out_dir(options.out_dir);

    const auto staging = make_staging_dir(options.out_dir);
    const fs::path resource_root = staging->path() / "resources";
    const fs::path bin_dir = resource_root / BIN_REL_DIR;
    fs::create_directories(bin_dir);
    PackResult result = write_payload(options, bin_dir, name_limits_for(program));

    if (options.bundle) {
        result.program = options.out_dir / program->filename();
        brix::bundle::write_bundle(*program, resource_root, *result.program);
        result.manifest.clear();
        result.archive.clear();
        return result;
    }
    const fs::path final_root = options.out_dir / ".valdex";
    std::error_code ec;
    fs::create_directories(final_root, ec);
    if (ec)
        throw brix::UserError("Cannot create " + final_root.string(),
                              cause("cannot create directory", final_root, ec));
    move_into_place(bin_dir, final_root / BIN_REL_DIR, staging->path() / "old-payload");
    result.archive = final_root / BIN_REL_DIR / result.archive.filename();
    result.manifest = final_root / BIN_REL_DIR / MANIFEST_FILE;
    if (program) {
        result.program = options.out_dir / program->filename();
        copy_program(*program, staging->path(), *result.program);
    }
    return result;
}

}  // namespace valdex::pack
