// The console markup renderer on any text: it renders or fails with a
// brix::Error, and escaped text renders back to itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "brix/text/markup.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choices = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    brix::text::RenderOptions options;
    options.color = (choices & 1) != 0;
    options.highlight = (choices & 2) != 0;
    if (choices & 4) options.width = 1 + (choices >> 3);
    if (choices & 128) options.style = "bold red";
    try {
        (void)brix::text::render_markup(text, options);
    } catch (const brix::Error&) {
        // Unknown styles, bad colours, closing tags that close nothing.
    }
    // A trailing run of backslashes is doubled on purpose, so that it can't
    // escape a tag that follows: such text does not render back alone.
    if (text.ends_with('\\')) return 0;
    const std::string escaped = brix::text::escape_markup(text);
    std::string shown;
    try {
        shown = brix::text::render_markup(escaped, {.color = false});
    } catch (const brix::Error& e) {
        valdex::fuzz::broken("escaped text fails to render: " + e.message());
    }
    if (shown != text) valdex::fuzz::broken("escaped text renders as other text");
    return 0;
}
