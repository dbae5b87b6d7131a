// The 7z engine on any bytes: every member libarchive lists is allowed with
// a size bound, and the archive is unpacked whole.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine_check.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace valdex;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fs::path scratch = fuzz::ScratchDir::path();
    const fs::path archive = scratch / "payload.7z";
    const fs::path dest = scratch / "dest";
    fs::remove_all(dest);
    fuzz::write_bytes(archive, bytes);

    std::vector<std::string> names;
    {
        const Utf8LocaleScope utf8_names;
        ArchiveReader reader(archive_read_new());
        archive_read_support_format_7zip(reader.get());
        if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) == ARCHIVE_OK)
            names = fuzz::member_names(reader.get());
    }
    const fuzz::Bounds bounds = fuzz::bounds_for(names);

    ExtractResult result;
    try {
        result = extract_7z_archive(archive, dest, {}, fuzz::wanted_for(names, bounds));
    } catch (const brix::Error&) {
        // A damaged archive, a place that can't be written: reported, fine.
    }
    fuzz::check_extraction(scratch, archive, dest, bounds, result);
    return 0;
}
