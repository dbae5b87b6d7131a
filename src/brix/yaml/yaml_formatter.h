// The YAML writer: a brix::Value tree as YAML text in one fixed layout, with
// an end-of-line comment for any node that has one.
//
// Block layout (indent n, 4 by default):
//
//     name: 'abc'  # comment
//     nested:
//         key: 1
//     list:
//         - 'p'
//         -
//           k: 'v'
//
// Mapping keys sit n columns in from their parent's key; a sequence's dash
// sits n columns in from its parent, the element's content two further; a
// collection inside a sequence starts on the line after its dash. Indent 0
// writes everything on one line in flow style: {a: 1, b: [1, 2]} (comments
// are left out there).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "brix/errors/error.h"
#include "brix/value/value.h"
#include "brix/yaml/node_path.h"

namespace brix::yaml {

// A value the writer has no YAML form for (a list or map used as a mapping key).
// Message: "Cannot represent {type} object: {debug form}".
class RepresenterError : public ValueError {
  public:
    using ValueError::ValueError;
    std::string type_name() const override { return "RepresenterError"; }
};

struct YamlFormatterOptions {
    // Indentation step; nothing means 4, 0 the one-line flow layout. Negative
    // steps are refused with brix::ValueError.
    std::optional<int> indent = std::nullopt;
    // Mapping keys that are texts in single quotes (else plain where that reads back alike).
    bool quote_keys = false;
    // Text values in single quotes (else plain where that reads back alike).
    bool quote_values = true;
};

// End-of-line comment for the node at a path (without the leading "# "), or
// nothing. Line breaks in a comment are written as blanks.
using CommentLookup = std::function<std::optional<std::string>(const NodePath&)>;

// How values are written: null, true/false, ints and reals (always with "."
// or an exponent, ".inf", ".nan") plain; texts, paths and exact decimals as
// text; date-times in ISO form; confidential values masked ("********", or
// "{********}" for a mapping), never in the clear. A text that would read
// back as another type ("true", "123", "null", "", "a: b", "#x", ...) is
// quoted whatever the options say; one with line breaks or characters YAML
// can't show raw goes in double quotes with escapes.
class YamlFormatter {
  public:
    explicit YamlFormatter(YamlFormatterOptions options = {});
    // The YAML text of `value`, ending with a line break; the comment of a
    // node follows it after two blanks. Throws RepresenterError.
    std::string dumps(const Value& value, const CommentLookup& comments = {}) const;

  private:
    YamlFormatterOptions options_;
};

// A new writer with `options`.
YamlFormatter yaml_formatter(YamlFormatterOptions options = {});

// `yaml_formatter(options).dumps(value, comments)` without trailing white space.
std::string dump_yaml_text(const Value& value, const YamlFormatterOptions& options = {},
                           const CommentLookup& comments = {});

}  // namespace brix::yaml
