#include "valdex/extract/installed_record.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "brix/errors/error.h"
#include "brix/os/directory.h"
#include "brix/os/file.h"
#include "brix/os/os_error.h"
#include "brix/os/replacement_file.h"
#include "brix/value/value.h"
#include "valdex/manifest/converter.h"
#include "valdex/manifest/json_io.h"
#include "valdex/manifest/manifest_reader.h"

namespace fs = std::filesystem;

namespace valdex {

namespace {

// The content of the record file in `dir`, of the size `status` gives it.
std::string read_record_bytes(const brix::os::Directory& dir, const brix::os::FileStatus& status) {
    brix::os::File file = dir.open_file(INSTALLED_RECORD_NAME);
    std::string text(static_cast<std::size_t>(status.size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t n = file.read(text.data() + done, text.size() - done);
        if (n == 0) break;  // it shrank meanwhile: the JSON will say it is cut
        done += n;
    }
    text.resize(done);
    return text;
}

}  // namespace

fs::path installed_record_path(const fs::path& dest_dir) {
    return dest_dir / fs::path(INSTALLED_RECORD_NAME);
}

FoundRecord find_installed_record(const fs::path& dest_dir) {
    FoundRecord found;
    std::optional<brix::os::Directory> dir;
    try {
        dir = brix::os::Directory::open(dest_dir);
    } catch (const brix::os::OsError& e) {
        if (!brix::os::is_not_found(e.code().value())) found.damage = e.reason();
        found.found = found.damage.has_value();
        return found;  // no destination yet
    }
    try {
        const auto status = dir->entry_status(INSTALLED_RECORD_NAME);
        if (!status) return found;
        found.found = true;
        if (status->type != brix::os::FileType::Regular)
            found.damage = "it is not a file";
        else if (status->size > MAX_RECORD_SIZE)
            found.damage =
                "it is larger than any record (" + std::to_string(status->size) + " bytes)";
        else
            found.text = read_record_bytes(*dir, *status);
    } catch (const brix::os::OsError& e) {
        found.damage = e.reason();
    }
    return found;
}

std::optional<installer::Manifest> parse_installed_record(FoundRecord& found,
                                                          const fs::path& dest_dir) {
    if (!found.found || found.damage) return std::nullopt;
    try {
        installer::Manifest record = read_record<installer::Manifest>(std::string_view(found.text));
        check_installable(record.binaries, dest_dir);
        return record;
    } catch (const brix::Error& e) {
        found.damage = e.message();
        return std::nullopt;
    }
}

std::optional<installer::Manifest> read_installed_record(const fs::path& dest_dir,
                                                         FoundRecord& found) {
    found = find_installed_record(dest_dir);
    return parse_installed_record(found, dest_dir);
}

namespace {

constexpr std::size_t PIECE = 64 * 1024;

// Up to `size` bytes of `file` at `offset`; fewer only at its end.
std::size_t read_fully(brix::os::File& file, char* out, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t n = file.read_at(out + done, size - done, offset + done);
        if (n == 0) break;
        done += n;
    }
    return done;
}

// The manifest's bytes at positions of our choosing, from its file or its text.
class ManifestReader {
  public:
    explicit ManifestReader(const ManifestBytes& bytes) : text_(bytes.text) {
        if (bytes.file) file_ = brix::os::File::open_read(*bytes.file);
    }
    // Up to `size` bytes at `offset`; fewer only at the end.
    std::size_t read_at(char* out, std::size_t size, std::uint64_t offset) {
        if (!file_) {
            if (offset >= text_.size()) return 0;
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, text_.size() - offset));
            std::copy_n(text_.data() + offset, n, out);
            return n;
        }
        return read_fully(*file_, out, size, offset);
    }

  private:
    std::optional<brix::os::File> file_;
    std::string_view text_;
};

}  // namespace

bool records_manifest(const fs::path& dest_dir, const ManifestBytes& manifest,
                      const std::string& app_name, const AppVersion& version) {
    // Both files end with their "binaries", written alike: the record is its
    // own beginning, then the manifest's end from that key on. The key's
    // first appearance is the key (in a name its quotes would be escaped),
    // after the application's name, its version and the archive's: in the
    // first piece.
    constexpr std::string_view KEY = "\"binaries\": ";
    try {
        ManifestReader reader(manifest);
        std::vector<char> expected(PIECE), found(PIECE);
        const std::string_view first(expected.data(), reader.read_at(expected.data(), PIECE, 0));
        const std::size_t key = first.find(KEY);
        if (key == std::string_view::npos) return false;
        const std::uint64_t files_at = key + KEY.size();
        const std::uint64_t files_size = manifest.size() - files_at;
        std::string head = record_text(app_name, version, {});
        head.resize(head.rfind(KEY) + KEY.size());

        const brix::os::Directory dir = brix::os::Directory::open(dest_dir);
        const auto status = dir.entry_status(INSTALLED_RECORD_NAME);
        if (!status || status->type != brix::os::FileType::Regular ||
            status->size != head.size() + files_size)
            return false;
        brix::os::File record = dir.open_file(INSTALLED_RECORD_NAME);
        std::string record_head(head.size(), '\0');
        if (read_fully(record, record_head.data(), head.size(), 0) != head.size() ||
            record_head != head)
            return false;
        for (std::uint64_t done = 0; done < files_size;) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(PIECE, files_size - done));
            if (reader.read_at(expected.data(), n, files_at + done) != n ||
                read_fully(record, found.data(), n, head.size() + done) != n ||
                !std::equal(expected.begin(), expected.begin() + static_cast<long>(n),
                            found.begin()))
                return false;
            done += n;
        }
        return true;
    } catch (const brix::os::OsError&) {
        return false;  // looked at again by find_installed_record
    }
}

std::string record_text(const std::string& app_name, const AppVersion& version,
                        const FileInfos& binaries) {
    // Built as installer::Manifest's converter builds it, without copying the files.
    return to_json(brix::Value(brix::Map({{"parent_app", app_name},
                                          {"app_version", unstructure(version)},
                                          {"binaries", unstructure(binaries)}})));
}

void write_installed_record(const fs::path& dest_dir, const std::string& text) {
    brix::os::ReplacementFile file(brix::os::Directory::open(dest_dir), INSTALLED_RECORD_NAME);
    file.write(text.data(), text.size());
    file.commit();
}

bool remove_installed_record(const fs::path& dest_dir) {
    return brix::os::Directory::open(dest_dir).remove_file(INSTALLED_RECORD_NAME);
}

}  // namespace valdex
