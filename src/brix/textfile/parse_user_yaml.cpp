/*
 * Parses user YAML inside a "while parsing YAML" context, rewriting a YamlError as a
 * UserValueError that names file and position when a filename is given.
 */
#include "brix/textfile/parse_user_yaml.h"

#include <fmt/format.h>

#include "brix/errors/user_error.h"
#include "brix/textfile/operation_context.h"

namespace brix::textfile {

yaml::ParsedYaml parse_user_yaml(std::string_view yaml_text, std::string_view filename,
                                 yaml::LeafPaths leaf_paths) {
    return operation_context("parsing YAML", [&] {
        try {
            return yaml::parse_yaml(yaml_text, leaf_paths);
        } catch (const yaml::YamlError& e) {
            if (filename.empty()) throw UserValueError(e.message());
            // The mark's line and column are 0-based; adding 1 gives the 1-based form users see.
            throw UserValueError(fmt::format("{}:{}:{}: {}", filename, e.mark().line + 1,
                                             e.mark().column + 1, e.problem()));
        }
    });
}

}  // namespace brix::textfile
