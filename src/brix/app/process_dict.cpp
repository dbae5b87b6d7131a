/*
 * Walks a value tree depth-first and hands each node to a DictProcessor's hooks, rebuilding the
 * tree from what they return. A Walker lends its running path to the processor for one walk and,
 * around each child, pushes the key or index on both its own path and the processor's. Children
 * are offered back through process_item and then process_dict_item or process_seq_item, and
 * containers are rebuilt by process_dict or process_seq. Confidential mappings are walked through
 * their inner map and wrapped again when rebuilt. Inspecting processors get a walk that builds
 * nothing.
 */
#include "brix/app/process_dict.h"

#include <algorithm>
#include <unordered_map>

namespace brix::app {
namespace {

using brix::Confidential;
using brix::Value;

// Only a Mapping-kind confidential with a non-null inner map counts; any other confidential value,
// such as a confidential text, is walked as a scalar.
bool is_confidential_mapping(const Value& value) {
    if (!value.is_confidential()) return false;
    const Confidential& secret = value.as_confidential();
    return secret.kind == Confidential::Kind::Mapping && secret.inner && secret.inner->is_map();
}

}  // namespace

// One Walker serves one walk: the processor's walk_path_ points at this path only while the Walker
// lives, and the destructor clears it.
class Walker {
  public:
    explicit Walker(DictProcessor& processor)
        : processor_(processor),
          inspecting_(dynamic_cast<InspectingProcessor*>(&processor) != nullptr) {
        processor_.walk_path_ = &path_;
    }
    ~Walker() { processor_.walk_path_ = nullptr; }
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    Value walk(const Value& node) {
        if (inspecting_) return inspect(node);
        switch (node_type(node)) {
            case NodeType::Scalar:
                return processor_.process_scalar(path_, node);
            case NodeType::Sequence: {
                const brix::List& list = node.as_list();
                std::vector<Value> items;
                // Each element is keyed by its index as a Value, so the paths of the elements of a
                // sequence end in 0, 1, 2 and so on.
                for (std::size_t i = 0; i < list.size(); ++i) {
                    // Indexes handed back are ignored: a dropped element shifts the rest.
                    if (auto item = walk_item(Value(i), list[i], false))
                        items.push_back(std::move(item->value));
                }
                return processor_.process_seq(path_, node, std::move(items));
            }
            case NodeType::Mapping: {
                // The original node, not the unwrapped map, is passed to process_dict so the
                // default can tell whether to wrap the rebuilt map as confidential again.
                const brix::Map& map = mapping_entries(node);
                std::vector<ProcessedItem> items;
                for (const auto& entry : map) {
                    if (auto item = walk_item(entry.key, entry.value, true))
                        items.push_back(std::move(*item));
                }
                return processor_.process_dict(path_, node, std::move(items));
            }
        }
        return Value();
    }

  private:
    std::optional<ProcessedItem> walk_item(const Value& key, const Value& value, bool in_mapping) {
        // Both paths grow before the child is walked and shrink in the reverse order afterwards,
        // so every hook called for the child sees a path ending in this key.
        path_.push_back(key);
        processor_.push_path(key);
        // The child's result is complete before process_item sees it; a nullopt from process_item
        // drops the entry and skips the mapping or sequence hook.
        std::optional<ProcessedItem> item = processor_.process_item(path_, key, walk(value));
        if (item) {
            item = in_mapping ? processor_.process_dict_item(path_, std::move(item->key),
                                                             std::move(item->value))
                              : processor_.process_seq_item(path_, std::move(item->key),
                                                            std::move(item->value));
        }
        processor_.pop_path();
        path_.pop_back();
        return item;
    }

    // The walk for an InspectingProcessor: its items are always dropped (its
    // process_item is final and keeps none), so they are neither built nor
    // offered to it, and the containers get no items.
    Value inspect(const Value& node) {
        switch (node_type(node)) {
            case NodeType::Scalar:
                return processor_.process_scalar(path_, node);
            case NodeType::Sequence: {
                const brix::List& list = node.as_list();
                for (std::size_t i = 0; i < list.size(); ++i) inspect_item(Value(i), list[i]);
                return processor_.process_seq(path_, node, {});
            }
            case NodeType::Mapping: {
                for (const auto& entry : mapping_entries(node))
                    inspect_item(entry.key, entry.value);
                return processor_.process_dict(path_, node, {});
            }
        }
        return Value();
    }

    // Mirrors walk_item, but the child's result is discarded, so no item hooks are called.
    void inspect_item(const Value& key, const Value& value) {
        path_.push_back(key);
        processor_.push_path(key);
        inspect(value);
        processor_.pop_path();
        path_.pop_back();
    }

    DictProcessor& processor_;
    const bool inspecting_;
    CfgPath path_;
};

namespace {

// Maps up to this size are built with the map's own (linear) lookup;
// larger ones find repeated keys through a hash index.
constexpr std::size_t LINEAR_BUILD_LIMIT = 16;

// Lets unordered_map index Values through the library's hash_value.
struct KeyHash {
    std::size_t operator()(const Value& key) const { return hash_value(key); }
};

// A map of `items` in their order. Visitors may hand back other keys than
// they were given, so a key may come twice: the later item replaces the
// earlier one, which keeps its place.
brix::Map build_map(std::vector<ProcessedItem> items) {
    brix::Map map;
    if (items.size() <= LINEAR_BUILD_LIMIT) {
        // Below the limit, map.set handles repeated keys by itself; the index below only replaces
        // its linear search.
        for (auto& item : items) map.set(std::move(item.key), std::move(item.value));
        return map;
    }
    std::vector<brix::MapEntry> entries;
    entries.reserve(items.size());
    std::unordered_map<Value, std::size_t, KeyHash> positions;
    positions.reserve(items.size());
    for (auto& item : items) {
        // The key is copied into the index before it is moved into entries. For example, keys a,
        // b, a with values 1, 2, 3 give a:3, b:2.
        const auto [found, added] = positions.try_emplace(item.key, entries.size());
        if (added)
            entries.push_back({std::move(item.key), std::move(item.value)});
        else
            entries[found->second].value = std::move(item.value);
    }
    return brix::Map(std::move(entries));
}

}  // namespace

NodeType node_type(const Value& value) {
    // A confidential text is a Scalar here, while a confidential wrapping a map is a Mapping.
    if (value.is_map() || is_confidential_mapping(value)) return NodeType::Mapping;
    if (value.is_list()) return NodeType::Sequence;
    return NodeType::Scalar;
}

std::optional<NodeType> node_type(const Value* value) {
    if (value == nullptr) return std::nullopt;
    return node_type(*value);
}

const brix::Map& mapping_entries(const Value& mapping) {
    // Expects a node that node_type classes as a Mapping; a confidential one yields its inner map.
    if (mapping.is_confidential()) return mapping.as_confidential().inner->as_map();
    return mapping.as_map();
}

void DictProcessor::push_path(const Value&) {}

void DictProcessor::pop_path() {}

Value DictProcessor::process_scalar(const CfgPath&, const Value& value) {
    return value;
}

Value DictProcessor::process_dict(const CfgPath&, const Value& value,
                                  std::vector<ProcessedItem> items) {
    // Keys repeated by a visitor collapse as described for build_map, and a confidential source
    // node gets a Mapping-kind wrapper again.
    Value rebuilt(build_map(std::move(items)));
    if (value.is_confidential())
        return Value::confidential(std::move(rebuilt), Confidential::Kind::Mapping);
    return rebuilt;
}

Value DictProcessor::process_seq(const CfgPath&, const Value&, std::vector<Value> items) {
    return Value(
        brix::List(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())));
}

std::optional<ProcessedItem> DictProcessor::process_item(const CfgPath&, const Value& key_or_index,
                                                         Value value) {
    return ProcessedItem{key_or_index, std::move(value)};
}

std::optional<ProcessedItem> DictProcessor::process_seq_item(const CfgPath&, Value index,
                                                             Value value) {
    return ProcessedItem{std::move(index), std::move(value)};
}

std::optional<ProcessedItem> DictProcessor::process_dict_item(const CfgPath&, Value key,
                                                              Value value) {
    return ProcessedItem{std::move(key), std::move(value)};
}

// The inspecting defaults return a null Value, which the walk discards; their visitors gather
// results in their own state.
Value InspectingProcessor::process_scalar(const CfgPath&, const Value&) {
    return Value();
}

Value InspectingProcessor::process_dict(const CfgPath&, const Value&, std::vector<ProcessedItem>) {
    return Value();
}

Value InspectingProcessor::process_seq(const CfgPath&, const Value&, std::vector<Value>) {
    return Value();
}

// Keeping no item is what lets the Walker skip building items for inspecting processors.
std::optional<ProcessedItem> InspectingProcessor::process_item(const CfgPath&, const Value&,
                                                               Value) {
    return std::nullopt;
}

// A new Walker per call, so path state never leaks from one walk into the next.
Value process_dict(DictProcessor& processor, const Value& dct) {
    return Walker(processor).walk(dct);
}

// Text items are joined by dots and other items go in brackets: ["a", 0, "b"] gives "a[0].b". A
// text at index 0 gets no leading dot.
std::string format_path(const CfgPath& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const Value& item = path[i];
        if (item.is_text())
            out += (i == 0 ? "" : ".") + item.as_text();
        else
            out += "[" + item.str() + "]";
    }
    return out;
}

// Compares only the common prefix, so the test goes both ways: ["a"] and ["a","b"] are within each
// other, and an empty path is within any path.
bool is_path_within(const CfgPath& lhs, const CfgPath& rhs) {
    const std::size_t common = std::min(lhs.size(), rhs.size());
    return std::equal(lhs.begin(), lhs.begin() + static_cast<std::ptrdiff_t>(common), rhs.begin());
}

}  // namespace brix::app
