// Decoding user text files on any bytes: the result is valid UTF-8 or the
// decoding fails with a brix::Error; text that is UTF-8 already, with LF
// line ends and no byte-order mark, comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "brix/errors/error.h"
#include "brix/text/utf8.h"
#include "brix/textfile/read_user_text_file.h"
#include "fuzz_support.h"

namespace {
bool valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const auto [cp, length] = brix::text::next_code_point(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::optional<std::string> decode(const char* filename, std::string_view bytes,
                                  std::optional<std::string_view> encoding,
                                  std::string_view system_encoding) {
    try {
        return brix::textfile::decode_user_input_file_contents(filename, bytes, encoding,
                                                               system_encoding);
    } catch (const brix::Error&) {
        return std::nullopt;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the file name, the encoding asked for and the
    // system's encoding; the rest is the file's content.
    static const char* const FILENAMES[] = {"a.txt", "a.xml", "a.yaml", "a.json"};
    static const char* const ENCODINGS[] = {"utf-8",     "utf-16", "cp1250", "latin-1",
                                            "utf-32-be", "ascii",  "koi8-r"};
    const std::uint8_t choices = data[0];
    const char* filename = FILENAMES[choices & 3];
    std::optional<std::string_view> encoding;
    if (choices & 4) encoding = ENCODINGS[(choices >> 3) % 7];
    const std::string_view system_encoding = (choices & 128) ? "cp1250" : "utf-8";
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto text = decode(filename, bytes, encoding, system_encoding);
    if (text && !valid_utf8(*text)) valdex::fuzz::broken("decoded text is not valid UTF-8");

    const bool plain = valid_utf8(bytes) && bytes.find('\r') == std::string_view::npos &&
                       !bytes.starts_with("\xEF\xBB\xBF");
    if (plain) {
        const auto same = decode(filename, bytes, "utf-8", system_encoding);
        if (!same) valdex::fuzz::broken("UTF-8 text does not decode as UTF-8");
        if (*same != bytes) valdex::fuzz::broken("UTF-8 text changed on decoding");
    }
    return 0;
}
