/*
 * Parses JSON text into a Value by feeding the library's SAX events to a ValueBuilder. A stream is
 * first read to its end into one text.
 */
#include <istream>
#include <iterator>

#include "brix/json/json.h"
#include "brix/json/sax.h"

namespace brix::json {

Value loads(std::string_view text, const LoadOptions& options) {
    ValueBuilder builder(options);
    nlohmann::json::sax_parse(text, &builder);
    return builder.take_result();
}

Value load(std::istream& stream, const LoadOptions& options) {
    const std::string text(std::istreambuf_iterator<char>(stream), {});
    return loads(text, options);
}

}  // namespace brix::json
