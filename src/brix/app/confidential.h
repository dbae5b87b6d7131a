// Confidential objects whose real and hidden forms are both texts, such as a
// message with a password in it. Every rendering of them (text form, debug
// form, log argument) is the hidden form; code that must use the real text
// asks for it with `reveal()`.
#pragma once

#include <string>

#include "brix/value/value.h"

namespace brix::app {

class ConfidentialConvertibleToStr {
  public:
    virtual ~ConfidentialConvertibleToStr() = default;

    // The text with its secrets masked (`hide`) or in the clear.
    virtual std::string confidential_to_str(bool hide) const = 0;

    std::string hide() const { return confidential_to_str(true); }
    std::string reveal() const { return confidential_to_str(false); }
    // The text form: the hidden one, so that showing the object never leaks.
    std::string str() const { return hide(); }
    std::string repr() const { return brix::quote_text(hide()); }

    // A confidential value holding the real text and shown as the hidden one.
    operator brix::Value() const { return brix::Value::confidential_shown_as(reveal(), hide()); }
};

// A brace format ("{}", "{0}", "{name}", "{{", "}}", "{:>8}") with its
// arguments: the hidden form masks the confidential arguments, the real
// form fills in their real values. Throws brix::text::FormatError when the
// fields do not fit the arguments.
class ConfidentialFormat : public ConfidentialConvertibleToStr {
  public:
    explicit ConfidentialFormat(std::string fmt, brix::List args = {}, brix::Map kwargs = {})
        : fmt_(std::move(fmt)), args_(std::move(args)), kwargs_(std::move(kwargs)) {}

    std::string confidential_to_str(bool hide) const override;

  private:
    std::string fmt_;
    brix::List args_;
    brix::Map kwargs_;
};

}  // namespace brix::app
