// Code pages through iconv, and the locale's codeset.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <new>

#include "brix/textfile/decoders.h"

namespace brix::textfile::detail {

namespace {

const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(-1);

class Converter {
  public:
    explicit Converter(iconv_t cd) : cd_(cd) {}
    ~Converter() {
        if (cd_ != NO_CONVERTER) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

// A converter from the canonical name to UTF-8. iconv spells some names
// differently ("ISO-8859-2" for "iso8859-2", "KOI8-R" for "koi8-r").
iconv_t open_from(const std::string& canonical) {
    std::string upper = canonical;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::string iso = upper;
    // Built anew rather than with insert(), which g++ 12 at -O2 takes for an
    // overlapping copy (a false -Wrestrict).
    if (iso.starts_with("ISO8859-")) iso = "ISO-" + iso.substr(3);
    std::string underscored = upper;
    std::replace(underscored.begin(), underscored.end(), '-', '_');
    for (const std::string& name : {iso, upper, underscored}) {
        if (iconv_t cd = iconv_open("UTF-8", name.c_str()); cd != NO_CONVERTER) return cd;
    }
    return NO_CONVERTER;
}

}  // namespace

bool code_page_available(const std::string& canonical) {
    return Converter(open_from(canonical)).get() != NO_CONVERTER;
}

std::optional<DecodeFailure> decode_code_page(std::string_view bytes, const std::string& canonical,
                                              std::string& out) {
    Converter converter(open_from(canonical));
    if (converter.get() == NO_CONVERTER) return DecodeFailure{0, "no decoder for " + canonical};
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char buffer[16384];
    while (in_left > 0) {
        char* out_ptr = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t done = iconv(converter.get(), &in, &in_left, &out_ptr, &out_left);
        out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
        if (done != static_cast<std::size_t>(-1)) continue;
        const std::size_t position = static_cast<std::size_t>(in - bytes.data());
        if (errno == E2BIG) continue;
        if (errno == EINVAL) return DecodeFailure{position, "incomplete multibyte sequence"};
        if (errno == ENOMEM) throw std::bad_alloc();
        return DecodeFailure{position, "invalid or undefined byte"};
    }
    return std::nullopt;
}

std::string system_codeset() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    // A locale named in the environment but not installed: the C locale's.
    if (!locale) locale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    if (!locale) return "ANSI_X3.4-1968";
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset;
}

}  // namespace brix::textfile::detail
