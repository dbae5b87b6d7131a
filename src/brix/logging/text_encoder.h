// Converts UTF-8 text to another text encoding for log files.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace brix::logging {

class TextEncoder {
  public:
    // Throws brix::ValueError "unknown encoding 'X'" when the system cannot
    // convert to `encoding`.
    explicit TextEncoder(const std::string& encoding);
    ~TextEncoder();
    TextEncoder(const TextEncoder&) = delete;
    TextEncoder& operator=(const TextEncoder&) = delete;

    // `text` in the encoding; throws brix::ValueError when a character has
    // no form there.
    std::string encode(std::string_view text);

  private:
    struct State;
    std::unique_ptr<State> state_;
    std::string encoding_;
};

// Whether `encoding` names UTF-8 ("utf-8", "UTF8", ...), which needs no conversion.
bool is_utf8_name(std::string_view encoding);

}  // namespace brix::logging
