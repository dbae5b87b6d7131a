// The YAML reader: plain data (mappings, sequences, scalars) as a
// brix::Value tree, with the position of every scalar. Anchors, aliases,
// merge keys and the core schema's tags are plain data too; application
// tags are not. JSON text reads through it too.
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
    // Start of every scalar leaf (an empty value has its own), in the order
    // of a walk of `root` (mappings in their keys' order), with the leaf's
    // path (empty when the paths are omitted). A leaf copied by an alias or
    // brought in by a merge key has the start of the leaf it copies: where
    // its value is written.
    std::vector<std::pair<NodePath, Mark>> leaf_marks;
};

// What aliases may copy into one document: at most MAX_ALIAS_NODES nodes in
// all, and at most MAX_ALIAS_RATIO times the nodes written so far, so that
// a small text cannot expand to a tree that fills the memory.
inline constexpr std::size_t MAX_ALIAS_NODES = 1'000'000;
inline constexpr std::size_t MAX_ALIAS_RATIO = 100;

// Whether ParsedYaml::leaf_marks name each leaf's path. A caller that walks
// the tree in document order anyway pairs leaves and marks by their order,
// and is spared a path of its own for every leaf.
enum class LeafPaths { Recorded, Omitted };

// Reads one YAML document. Plain scalars are typed by the YAML 1.2 core
// schema (see core_schema.h); quoted and block scalars stay text; a core tag
// ("!!str 1", "!!float 2") types a scalar whatever its style. Mapping keys
// are scalars, typed the same way. An alias stands for a copy of the node
// its anchor named last. A merge key ("<<: *base", or a sequence of
// mappings) puts in its place the entries of the merged mappings that the
// mapping does not have itself, earlier mappings first. Throws YamlError
// for a syntax error, a duplicate key (naming both positions), a collection
// as a key, an undefined alias, aliases that copy more than the bounds
// above, an application tag or a core tag that does not fit its node,
// collections nested deeper than brix::MAX_NESTING_DEPTH (the JSON reader's
// bound too), an int beyond 64 bits, or a second document.
ParsedYaml parse_yaml(std::string_view text, LeafPaths leaf_paths = LeafPaths::Recorded);

}  // namespace brix::yaml
