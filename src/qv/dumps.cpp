/*
 * Masks confidential values, writes the result as YAML or JSON text and indents the block.
 */
#include "qv/dumps.h"

#include "brix/json/json.h"
#include "brix/text/indent.h"
#include "brix/value/hide_confidential.h"
#include "brix/yaml/yaml_formatter.h"

namespace qv {

std::string dump_yaml(const brix::Value& value, std::string_view indent) {
    // Masking happens before formatting, so the formatter never sees a secret.
    return brix::text::indent(brix::yaml::dump_yaml_text(brix::hide_confidential(value)), indent);
}

std::string dump_json(const brix::Value& value, std::string_view indent) {
    const std::string text =
        brix::json::dumps(brix::hide_confidential(value), {.indent = 4, .ensure_ascii = false});
    return brix::text::indent(text, indent);
}

}  // namespace qv
