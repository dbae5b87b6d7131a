#include <memory>
#include <set>

#include "brix/bundle/bundle.h"
#include "brix/bundle/program_slot.h"
#include "brix/bundle/trailer.h"
#include "brix/errors/error.h"
#include "brix/os/file.h"
#include "brix/os/os_error.h"
#include "brix/os/process.h"
#include "brix/os/temp_dir.h"
#include "brix/os/utf8_path.h"
#include "brix/room/room.h"

namespace fs = std::filesystem;

namespace brix::bundle {

namespace {
constexpr const char* UNPACKED_PREFIX = "valdex-resources-";

// A temporary directory that is full or not writable: the message names the
// place and the reason, and the user can mend it.
[[noreturn]] void cannot_unpack(const os::OsError& error) {
    throw UserError(std::string("Cannot unpack the program's resources: ") + error.what());
}

// Refuses to unpack `size` bytes of resources into the temporary folder
// before a byte is written, when it could not hold them in a handful of
// files and directories.
void check_room(std::uint64_t size) {
    constexpr std::uint64_t FEW_ENTRIES = 8;
    fs::path temp_dir;
    try {
        temp_dir = os::PrivateTempDir::default_parent();
    } catch (const os::OsError& e) {
        cannot_unpack(e);
    }
    const Room room(temp_dir);
    try {
        room.check_holds(room.footprint(size) + FEW_ENTRIES * room.block_size());
    } catch (const UserError&) {
        throw UserError("Cannot unpack the program's resources", std::current_exception());
    }
}

// The bytes of a file this run unpacked, which nothing else changes.
std::string read_unpacked(const fs::path& path) {
    os::File file = os::File::open_read(path);
    std::string bytes(file.status().size, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::size_t n = file.read_at(bytes.data() + filled, bytes.size() - filled, filled);
        if (n == 0) break;
        filled += n;
    }
    bytes.resize(filled);
    return bytes;
}
}  // namespace

struct BundledResources::State {
    fs::path exe;
    PayloadLocation where;
    std::optional<std::vector<BundledFile>> table;  // none: a payload bundled without one
    std::unique_ptr<os::PrivateTempDir> unpacked;
    std::set<std::string, std::less<>> files_unpacked;
    bool all_unpacked = false;

    // Where the resource `name` is (or would be) unpacked.
    fs::path unpacked_path(std::string_view name) {
        return directory() / os::utf8_path(name).make_preferred();
    }

    const BundledFile* find(std::string_view name) const {
        for (const BundledFile& file : *table)
            if (file.name == name) return &file;
        return nullptr;
    }

    const fs::path& directory() {
        if (unpacked) return unpacked->path();
        // What a run unpacks is never more than the payload: checked once,
        // before the first of its files.
        check_room(where.size);
        try {
            // A run that was killed could not remove its copy.
            os::PrivateTempDir::remove_leftovers(UNPACKED_PREFIX);
            unpacked = std::make_unique<os::PrivateTempDir>(UNPACKED_PREFIX);
        } catch (const os::OsError& e) {
            cannot_unpack(e);
        }
        return unpacked->path();
    }

    // Unpacks the listed `file` unless that is done already.
    void unpack(const BundledFile& file) {
        if (files_unpacked.contains(file.name)) return;
        const fs::path target = unpacked_path(file.name);
        try {
            std::error_code ec;
            fs::create_directories(target.parent_path(), ec);
            if (ec) throw os::OsError("cannot create directory", target.parent_path(), ec);
            unpack_bundled_file(exe, where, file, target);
        } catch (const os::OsError& e) {
            cannot_unpack(e);
        }
        files_unpacked.insert(file.name);
    }

    const fs::path& unpack_all() {
        if (all_unpacked) return unpacked->path();
        const fs::path& dir = directory();
        if (table) {
            for (const BundledFile& file : *table) unpack(file);
        } else {
            try {
                unpack_payload(exe, where, dir);
            } catch (const os::OsError& e) {
                cannot_unpack(e);
            }
        }
        all_unpacked = true;
        return dir;
    }
};

BundledResources::BundledResources(fs::path exe, PayloadLocation where)
    : state_(std::make_unique<State>()) {
    state_->exe = std::move(exe);
    state_->where = std::move(where);
    state_->table = read_member_table(state_->exe, state_->where);
}

BundledResources::~BundledResources() = default;

std::string BundledResources::read(std::string_view name) {
    State& s = *state_;
    if (!s.table) {
        unpack_all();
        return read_unpacked(s.unpacked_path(name));
    }
    const BundledFile* file = s.find(name);
    if (!file)
        throw ValueError("The program's bundled resources hold no " +
                         quote_text(std::string(name)));
    return read_bundled_file(s.exe, s.where, *file);
}

fs::path BundledResources::file(std::string_view name) {
    State& s = *state_;
    if (!s.table)
        unpack_all();
    else if (const BundledFile* file = s.find(name))
        s.unpack(*file);
    return s.unpacked_path(name);
}

const fs::path& BundledResources::unpack_all() {
    return state_->unpack_all();
}

BundledResources* running_bundle() {
    // Made on first use (thread-safe), and as a static object removed when
    // the process ends normally: returning from main or calling exit, which
    // the program's error and Ctrl+C handling both do. A failed attempt is
    // made again on the next call.
    static const std::unique_ptr<BundledResources> resources = [] {
        const fs::path exe = os::executable_path();
        const auto where = find_payload(exe);
        // The program part says where its payload starts when it has one: a
        // file that ends in no trailer for it was cut short or extended.
        const std::uint64_t payload_at = own_payload_offset();
        if (payload_at != 0 && (!where || where->offset != payload_at))
            throw BundleError(damaged(exe) + TRUNCATED);
        return where ? std::make_unique<BundledResources>(exe, *where) : nullptr;
    }();
    return resources.get();
}

const std::optional<fs::path>& bundled_resource_dir() {
    static const std::optional<fs::path> dir = []() -> std::optional<fs::path> {
        if (BundledResources* resources = running_bundle()) return resources->unpack_all();
        return std::nullopt;
    }();
    return dir;
}

}  // namespace brix::bundle
