/*
 * Converts UTF-8 to the chosen encoding with iconv. The constructor opens one converter, which
 * State holds and the destructor closes. encode() runs it over the whole text into a growing
 * buffer and turns any other failure into a ValueError giving the byte offset.
 */
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "brix/errors/error.h"
#include "brix/logging/text_encoder.h"

namespace brix::logging {

struct TextEncoder::State {
    iconv_t converter;
};

namespace {

// iconv_open reports failure by returning this value.
const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(-1);

// iconv knows "LATIN1" but not the common spelling "latin-1": try the name
// as given, then with "_" as "-", then without either.
iconv_t open_converter(const std::string& encoding) {
    std::string dashed = encoding;
    std::replace(dashed.begin(), dashed.end(), '_', '-');
    std::string bare = dashed;
    std::erase(bare, '-');
    // For "latin_1" the names tried are "latin_1", "latin-1" and "latin1", and the first that
    // opens wins.
    for (const std::string& name : {encoding, dashed, bare}) {
        if (iconv_t converter = ::iconv_open(name.c_str(), "UTF-8"); converter != NO_CONVERTER) {
            return converter;
        }
    }
    return NO_CONVERTER;
}

}  // namespace

TextEncoder::TextEncoder(const std::string& encoding) : encoding_(encoding) {
    iconv_t converter = open_converter(encoding);
    if (converter == NO_CONVERTER) {
        throw brix::ValueError("unknown encoding " + brix::quote_text(encoding));
    }
    state_ = std::make_unique<State>(State{converter});
}

TextEncoder::~TextEncoder() {
    if (state_) ::iconv_close(state_->converter);
}

std::string TextEncoder::encode(std::string_view text) {
    // Room for four bytes per input byte plus 16, so 10 bytes start with 56. E2BIG below doubles
    // the buffer and keeps what was already written.
    std::string out(text.size() * 4 + 16, '\0');
    char* in_ptr = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    while (in_left > 0) {
        if (::iconv(state_->converter, &in_ptr, &in_left, &out_ptr, &out_left) !=
            static_cast<std::size_t>(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            const std::size_t used = out.size() - out_left;
            out.resize(out.size() * 2);
            out_ptr = out.data() + used;
            out_left = out.size() - used;
            continue;
        }
        // iconv leaves in_ptr at the sequence it could not convert, so this is that sequence's
        // offset. The converter's state is then reset so the next encode() starts clean.
        const std::size_t offset = text.size() - in_left;
        ::iconv(state_->converter, nullptr, nullptr, nullptr, nullptr);
        throw brix::ValueError("cannot encode the text at byte " + std::to_string(offset) + " as " +
                               brix::quote_text(encoding_) + ": " + std::strerror(errno));
    }
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace brix::logging
