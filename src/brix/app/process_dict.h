// The one walker over nested values. It keeps the path of the node being
// visited and calls a visitor (a DictProcessor) before, around and after each
// mapping entry and sequence element; the visitor decides what the rebuilt
// structure looks like, or only collects information.
//
// For each entry the visitor sees: push_path, everything inside the value
// (children before their container), process_item, process_dict_item or
// process_seq_item, pop_path. Container callbacks get the container as it
// was together with the already processed items.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "brix/app/types.h"
#include "brix/value/value.h"

namespace brix::app {

enum class NodeType { Mapping = 1, Sequence = 2, Scalar = 3 };

// Mapping for a map or a confidential mapping, Sequence for a list, Scalar
// for everything else (texts included).
NodeType node_type(const brix::Value& value);
// The same for a value that may be missing: nullptr (nothing given) has no kind.
std::optional<NodeType> node_type(const brix::Value* value);

// The entries of a mapping node (a map or a confidential mapping).
const brix::Map& mapping_entries(const brix::Value& mapping);

// A processed mapping entry or sequence element; for elements `key` is the index.
struct ProcessedItem {
    brix::Value key;
    brix::Value value;
};

class DictProcessor {
  public:
    virtual ~DictProcessor() = default;

    // Entering and leaving the entry `item` (a key or an index).
    virtual void push_path(const brix::Value& item);
    virtual void pop_path();
    // Returns `value`.
    virtual brix::Value process_scalar(const CfgPath& path, const brix::Value& value);
    // Return a new mapping (sequence) of the same kind as `value` built from
    // `items`: a confidential mapping stays confidential. When the item
    // operations give several items the same key, the last one's value
    // replaces the others' in the place of the first.
    virtual brix::Value process_dict(const CfgPath& path, const brix::Value& value,
                                     std::vector<ProcessedItem> items);
    virtual brix::Value process_seq(const CfgPath& path, const brix::Value& value,
                                    std::vector<brix::Value> items);
    // Return the pair unchanged; nothing drops the entry from the rebuilt
    // container. `path` is the entry's own path.
    virtual std::optional<ProcessedItem> process_item(const CfgPath& path,
                                                      const brix::Value& key_or_index,
                                                      brix::Value value);
    virtual std::optional<ProcessedItem> process_seq_item(const CfgPath& path, brix::Value index,
                                                          brix::Value value);
    virtual std::optional<ProcessedItem> process_dict_item(const CfgPath& path, brix::Value key,
                                                           brix::Value value);

  protected:
    // The path of the node being walked (in push_path: of the entry being
    // entered); empty outside a walk.
    const CfgPath& walk_path() const { return walk_path_ ? *walk_path_ : NO_PATH; }

  private:
    friend class Walker;
    static inline const CfgPath NO_PATH{};
    const CfgPath* walk_path_ = nullptr;
};

// A visitor that only looks: it rebuilds nothing, so walking with it copies
// no values. Its scalar, container and item operations give nothing back.
// As no item is ever kept, the walker skips the item operations for it and
// hands the container operations no items.
class InspectingProcessor : public DictProcessor {
  public:
    brix::Value process_scalar(const CfgPath& path, const brix::Value& value) override;
    brix::Value process_dict(const CfgPath& path, const brix::Value& value,
                             std::vector<ProcessedItem> items) override;
    brix::Value process_seq(const CfgPath& path, const brix::Value& value,
                            std::vector<brix::Value> items) override;
    std::optional<ProcessedItem> process_item(const CfgPath& path, const brix::Value& key_or_index,
                                              brix::Value value) final;
};

// Walks `dct` (any node, not only a mapping) with `processor` and returns
// what the walk produces for the root.
brix::Value process_dict(DictProcessor& processor, const brix::Value& dct);

// The path for messages: text items joined by ".", any other item in
// brackets: ("handlers", "console", "filters", 0) gives
// "handlers.console.filters[0]", ("ports", 80) gives "ports[80]".
std::string format_path(const CfgPath& path);

// True when one path is a prefix of the other (equal and empty paths included).
bool is_path_within(const CfgPath& lhs, const CfgPath& rhs);

}  // namespace brix::app
