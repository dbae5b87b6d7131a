// The manifest reader on any text: it either builds a record or fails with
// a brix::Error, and a record it builds is written and read back unchanged.
// The check of its names before an install (reserved names, letter case in
// any alphabet, lengths) either passes or refuses with a user error.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "brix/errors/user_error.h"
#include "fuzz_support.h"
#include "valdex/manifest/json_io.h"
#include "valdex/manifest/manifest.h"

namespace {
template <typename T>
void read_and_round_trip(std::string_view text) {
    T record;
    try {
        record = valdex::from_json<T>(text);
    } catch (const brix::Error&) {
        return;
    }
    const std::string written = valdex::to_json(record);
    T again;
    try {
        again = valdex::from_json<T>(written);
    } catch (const brix::Error& e) {
        valdex::fuzz::broken("a written manifest does not read back: " + e.message());
    }
    if (!(again == record)) valdex::fuzz::broken("a manifest changed on its way back");
    try {
        valdex::check_installable(record.binaries, std::filesystem::path("/dest"));
    } catch (const brix::UserError&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    read_and_round_trip<valdex::Manifest>(text);
    read_and_round_trip<valdex::installer::Manifest>(text);
    return 0;
}
