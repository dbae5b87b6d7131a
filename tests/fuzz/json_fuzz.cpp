// The JSON reader on any text: it either gives a value or fails with a
// brix::Error; the value's text forms can be made, and it is written and
// read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "brix/json/json.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the reading options, the rest is the text.
    const brix::json::LoadOptions options{
        (data[0] & 1) ? brix::json::Reals::Double : brix::json::Reals::Decimal,
        (data[0] & 2) ? brix::json::DuplicateKeys::Refuse : brix::json::DuplicateKeys::LastWins};
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    brix::Value value;
    try {
        value = brix::json::loads(text, options);
    } catch (const brix::Error&) {
        return 0;
    }
    (void)value.repr();
    (void)value.pretty(40, (data[0] & 4) != 0);
    std::string written;
    try {
        written = brix::json::dumps(value, {.indent = (data[0] & 8) ? std::optional<int>() : 2,
                                            .ensure_ascii = (data[0] & 16) != 0});
    } catch (const brix::Error&) {
        // Only what JSON can't hold is refused: reals read as doubles that
        // are not finite ("1e999").
        if (options.reals == brix::json::Reals::Double) return 0;
        valdex::fuzz::broken("a value read from JSON can't be written as JSON");
    }
    brix::Value again;
    try {
        again = brix::json::loads(written, options);
    } catch (const brix::Error& e) {
        valdex::fuzz::broken("written JSON does not read back: " + e.message() + "\n" + written);
    }
    if (!(again == value)) valdex::fuzz::broken("a value changed on its way back:\n" + written);
    return 0;
}
