// The YAML reader: plain data (mappings, sequences, scalars) as a
// brix::Value tree, with the position of every scalar. JSON text reads
// through it too.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brix/errors/user_error.h"
#include "brix/value/value.h"
#include "brix/yaml/node_path.h"

namespace brix::yaml {

// YAML text that can't be read: what is wrong (`problem`) and where.
// The message reads "{problem} at line L, column C" (1-based).
class YamlError : public UserError {
  public:
    YamlError(std::string problem, Mark mark);
    const std::string& problem() const { return problem_; }
    const Mark& mark() const { return mark_; }
    std::string type_name() const override { return "YamlError"; }

  private:
    std::string problem_;
    Mark mark_;
};

struct ParsedYaml {
    Value root;  // null for an empty document
    // Start of every scalar leaf (an empty value has its own), in document
    // order, with the leaf's path (empty when the paths are omitted).
    std::vector<std::pair<NodePath, Mark>> leaf_marks;
};

// Whether ParsedYaml::leaf_marks name each leaf's path. A caller that walks
// the tree in document order anyway pairs leaves and marks by their order,
// and is spared a path of its own for every leaf.
enum class LeafPaths { Recorded, Omitted };

// Reads one YAML document. Plain scalars are typed by the YAML 1.2 core
// schema (see core_schema.h); quoted and block scalars stay text. Mapping
// keys are scalars, typed the same way. Throws YamlError for a syntax error,
// a duplicate key (naming both positions), a collection as a key, an
// anchor, alias or tag (plain data only), collections nested deeper than
// brix::MAX_NESTING_DEPTH (the JSON reader's bound too), an int beyond 64
// bits, or a second document.
ParsedYaml parse_yaml(std::string_view text, LeafPaths leaf_paths = LeafPaths::Recorded);

}  // namespace brix::yaml
