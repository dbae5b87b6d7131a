// The encoding an XML document declares in its header.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brix::textfile {

// The `encoding` of the XML declaration of `bytes`, or nothing when there is
// no declaration or it names none. The whole document is parsed (each byte
// read as one character, whatever the declaration says), so a document that
// is not well-formed throws brix::UserValueError with expat's reason, line
// and column.
std::optional<std::string> read_xml_encoding(std::string_view bytes);

}  // namespace brix::textfile
