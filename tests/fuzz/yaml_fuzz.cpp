// The YAML reader on any text: it gives a value or fails with a
// brix::Error, never with its own check that the leaves' marks pair with
// the leaves (which aliases and merge keys rearrange); a value it gives is
// written in the block and the flow layouts and reads back unchanged from
// both; the highlighter takes any text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "brix/yaml/parse_yaml.h"
#include "brix/yaml/style_yaml.h"
#include "brix/yaml/yaml_formatter.h"
#include "fuzz_support.h"

namespace {
// Equal, or alike in their text form (a NaN is not equal to itself).
bool same(const brix::Value& a, const brix::Value& b) {
    return a == b || a.repr() == b.repr();
}

void round_trip(const brix::Value& value, const brix::yaml::YamlFormatterOptions& options) {
    std::string written;
    try {
        written = brix::yaml::dump_yaml_text(value, options);
    } catch (const brix::yaml::RepresenterError&) {
        return;  // a collection as a key has no YAML form; the reader never makes one
    }
    brix::yaml::ParsedYaml again;
    try {
        again = brix::yaml::parse_yaml(written);
    } catch (const brix::Error& e) {
        valdex::fuzz::broken("written YAML does not read back: " + e.message() + "\n" + written);
    }
    if (!same(again.root, value))
        valdex::fuzz::broken("a value changed on its way back:\n" + written);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the writing options, the rest is the text.
    const std::uint8_t choices = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)brix::yaml::style_yaml(text);
    brix::yaml::ParsedYaml parsed;
    try {
        parsed = brix::yaml::parse_yaml(text);
    } catch (const brix::AssertionError& e) {
        // The reader's own check that every leaf has its mark, and no more.
        valdex::fuzz::broken("leaf marks do not pair with the leaves: " + e.message());
    } catch (const brix::Error&) {
        return 0;
    }
    (void)parsed.root.repr();
    const bool quote_keys = (choices & 1) != 0, quote_values = (choices & 2) != 0;
    round_trip(
        parsed.root,
        {.indent = 1 + (choices >> 5), .quote_keys = quote_keys, .quote_values = quote_values});
    round_trip(parsed.root, {.indent = 0, .quote_keys = quote_keys, .quote_values = quote_values});
    return 0;
}
