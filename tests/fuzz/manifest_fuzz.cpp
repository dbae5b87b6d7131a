// The manifest reader on any text: it either builds a record or fails with
// a brix::Error, exactly as the converter does from the text's Value tree
// (the same record, or an error of the same type, text and cause), and a
// record it builds is written and read back unchanged. The check of its
// names before an install (reserved names, letter case in any alphabet,
// lengths) either passes or refuses with a user error.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "brix/errors/user_error.h"
#include "fuzz_support.h"
#include "valdex/manifest/json_io.h"
#include "valdex/manifest/manifest.h"

namespace {

// The error a read ends with, as type, text and cause; empty when it built
// `record`.
template <typename T, typename Read>
std::string read_into(T& record, Read&& read) {
    try {
        record = read();
        return {};
    } catch (const brix::Error& e) {
        return e.type_name() + ": " + e.what() +
               (e.cause() ? " (cause: " + brix::error_text(e.cause()) + ")" : "");
    }
}

template <typename T>
void read_and_round_trip(std::string_view text) {
    T record;
    const std::string error = read_into(record, [&] { return valdex::from_json<T>(text); });
    T from_tree;
    const std::string tree_error =
        read_into(from_tree, [&] { return valdex::structure<T>(valdex::parse_json_data(text)); });
    if (error != tree_error)
        valdex::fuzz::broken("the reader says \"" + error + "\", the converter \"" + tree_error +
                             "\"");
    if (!error.empty()) return;
    if (!(from_tree == record)) valdex::fuzz::broken("the reader and the converter differ");
    const std::string written = valdex::to_json(record);
    T again;
    if (const std::string e = read_into(again, [&] { return valdex::from_json<T>(written); });
        !e.empty())
        valdex::fuzz::broken("a written manifest does not read back: " + e);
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
