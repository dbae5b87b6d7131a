// JSON text to and from brix::Value, with exact decimal numbers: a number
// with a fraction or exponent is read as a brix::Decimal keeping its text,
// and a Decimal is written as a bare number with all its digits.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "brix/errors/error.h"
#include "brix/value/value.h"

namespace brix::json {

// A value that JSON can't hold (a path or date-time given to the encoder,
// a confidential value, a map key that is neither text nor a simple scalar).
class TypeError : public Error {
  public:
    using Error::Error;
    std::string type_name() const override { return "TypeError"; }
};

// How JSON text is laid out.
struct DumpOptions {
    // Spaces per nesting level, one member per line; nullopt writes one line
    // with ", " and ": " between items.
    std::optional<int> indent = 4;
    // Write every non-ASCII character as a lower-case "\u" escape (surrogate
    // pairs beyond the first 65,536 characters) instead of as UTF-8.
    bool ensure_ascii = false;
    // Line break between lines of indented output ("\r\n" for Windows files).
    std::string_view newline = "\n";
};

// The plain encoder: null, booleans, numbers, decimals, texts, lists and
// maps, nothing else. Throws TypeError for other values, brix::ValueError for
// a non-finite real, a decimal that is not a JSON number ("NaN") or a text
// that is not UTF-8.
class DecimalJsonEncoder {
  public:
    explicit DecimalJsonEncoder(DumpOptions options = {}) : options_(options) {}
    // `value` as JSON text, without a final line break.
    std::string encode(const Value& value) const;

  private:
    void encode_into(std::string& out, const Value& value, int depth) const;
    DumpOptions options_;
};

// `value` with paths turned into their text, date-times into ISO 8601 text
// with "T" ("2024-03-05T14:07:09.120000+01:00"), in keys and values at any
// depth; everything else unchanged.
Value to_json_data(const Value& value);

// `to_json_data(value)` written by DecimalJsonEncoder; by default indented by
// 4 with non-ASCII characters kept as they are.
std::string dumps(const Value& value, const DumpOptions& options = {});
// Writes `dumps(value, options)` to `stream`.
void dump(const Value& value, std::ostream& stream, const DumpOptions& options = {});

// How numbers with a fraction or exponent are read.
enum class Reals { Decimal, Double };
// What a key that appears twice in one object means.
enum class DuplicateKeys { LastWins, Refuse };

// How JSON text is read.
struct LoadOptions {
    Reals reals = Reals::Decimal;
    DuplicateKeys duplicate_keys = DuplicateKeys::LastWins;
};

// The value of JSON text: objects become maps in text order, integers stay
// integers. Throws brix::ValueError for text that is not JSON (with line and
// column), an integer beyond 64 bits, arrays and objects nested deeper than
// MAX_NESTING_DEPTH, or a refused duplicate key.
Value loads(std::string_view text, const LoadOptions& options = {});
// `loads` of the rest of `stream`.
Value load(std::istream& stream, const LoadOptions& options = {});

}  // namespace brix::json
