/*
 * Finds the encoding an XML declaration names by running expat over the whole document. A
 * declaration callback stores the encoding into an optional passed to expat as user data, and any
 * parse error becomes a UserValueError with its position.
 */
#include "brix/textfile/xml_encoding.h"

#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <new>

#include "brix/errors/user_error.h"

namespace brix::textfile {

namespace {

class XmlParser {
  public:
    // Forcing ISO-8859-1 makes every byte a character, so the parser checks
    // the structure without needing a decoder for the declared encoding.
    XmlParser() : parser_(XML_ParserCreate("ISO-8859-1")) {
        if (!parser_) throw std::bad_alloc();
    }
    ~XmlParser() { XML_ParserFree(parser_); }
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;
    XML_Parser get() const { return parser_; }

  private:
    XML_Parser parser_;
};

// expat passes a null encoding when the declaration names none, which leaves the optional empty.
void XMLCALL on_declaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
    if (encoding) *static_cast<std::optional<std::string>*>(data) = encoding;
}

}  // namespace

std::optional<std::string> read_xml_encoding(std::string_view bytes) {
    XmlParser parser;
    std::optional<std::string> encoding;
    XML_SetUserData(parser.get(), &encoding);
    XML_SetXmlDeclHandler(parser.get(), on_declaration);
    // Fed in slices of at most 1 MiB because XML_Parse takes an int length; the do-while gives
    // even empty input one final call, which expat rejects for having no element.
    constexpr std::size_t chunk = 1 << 20;
    std::size_t at = 0;
    do {
        const std::size_t size = std::min(chunk, bytes.size() - at);
        const bool last = at + size == bytes.size();
        if (XML_Parse(parser.get(), bytes.data() + at, static_cast<int>(size), last) ==
            XML_STATUS_ERROR) {
            throw UserValueError(fmt::format("{} at line {}, column {}",
                                             XML_ErrorString(XML_GetErrorCode(parser.get())),
                                             XML_GetCurrentLineNumber(parser.get()),
                                             XML_GetCurrentColumnNumber(parser.get()) + 1));
        }
        at += size;
    } while (at < bytes.size());
    return encoding;
}

}  // namespace brix::textfile
