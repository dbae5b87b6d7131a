/*
 * Carries out the tree walks of the configuration layer: each processor here is handed a tree's
 * scalar leaves and containers by process_dict and either builds a new tree or only inspects the
 * old one. Placeholder substitution runs through Substitutor, which looks names up and records
 * whether anything was substituted and whether a confidential value was used, so
 * TextValueProcessor can keep its result confidential. The source-map processors build, prune and
 * check the map from paths to sources; CheckSource expects entries in walk order and reports
 * missing or redundant entries only once the root is reached. UpdateConfig merges a right tree
 * into a left one through stacks of left frames, right frames and path hashes that push_path and
 * pop_path move in step with the walk.
 */
#include "brix/app/config_processors.h"

#include <cctype>
#include <iterator>
#include <unordered_set>

#include "brix/logging/adapter.h"

namespace brix::app {
namespace {

using brix::Value;

const brix::logging::CallableMsgLoggerAdapter& logger() {
    static const auto log = brix::logging::get_logger("Brix.App.config_processors");
    return log;
}

std::string placeholder(const std::string& name) {
    return "${" + name + "}";
}

// Builds the error text; for example, prefix "Missing ", kind "leaf" and three paths whose first
// is a.b give "Missing 3 leaf source info entries (" then 'a.b' quoted, then " and 2 more) in
// configuration source dictionary".
std::string bad_source_message(std::string_view prefix, std::string_view kind,
                               const std::vector<CfgPath>& entries) {
    const std::size_t count = entries.size();
    std::string head = count == 1 ? std::string(prefix) + std::string(kind) + " source info entry"
                                  : std::string(prefix) + std::to_string(count) + " " +
                                        std::string(kind) + " source info entries";
    // The whole head is lowercased and only its first letter raised again, so capitals in `prefix`
    // or `kind` do not survive.
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!head.empty())
        head[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(head[0])));
    std::string message = head + " (";
    // An empty list still gives "()" so the sentence keeps its shape.
    if (!entries.empty()) message += brix::quote_text(format_path(entries.front()));
    if (count > 1) message += " and " + std::to_string(count - 1) + " more";
    return message + ") in configuration source dictionary";
}

// Collects the paths of all scalar leaves.
class LeafPaths : public InspectingProcessor {
  public:
    // Only the paths matter; the null it returns goes into a tree nobody keeps.
    Value process_scalar(const CfgPath& path, const Value&) override {
        paths.insert(path);
        return Value();
    }
    std::unordered_set<CfgPath, CfgPathHash> paths;
};

}  // namespace

// ---- Placeholders ----------------------------------------------------------------

Substitutor::Substitutor(Substitutions substitutions, std::function<std::string()> context,
                         std::optional<Value> fallback)
    : substitutions_(std::move(substitutions)),
      context_(std::move(context)),
      fallback_(std::move(fallback)) {}

// A name bound to null counts as unbound, so it falls through to the fallback or to KeyError.
Value Substitutor::lookup(const std::string& name) {
    const Value* found = substitutions_.find(Value(name));
    if (found != nullptr && found->is_null()) found = nullptr;
    // The context is built only when a debug message is actually emitted.
    const auto context = [this] { return context_ ? context_() : std::string(); };
    if (found != nullptr) {
        logger().debug([&](auto& emit) {
            emit("%s substituting %r with %r", context(), placeholder(name), *found);
        });
    } else if (fallback_) {
        logger().debug([&](auto& emit) {
            emit("%s substituting %r with %r (fallback value)", context(), placeholder(name),
                 *fallback_);
        });
        found = &*fallback_;
    } else {
        logger().debug(
            [&](auto& emit) { emit("Failed to substitute %s %s", placeholder(name), context()); });
        // Thrown before `substituted` is set, so a failed lookup never marks the leaf as changed.
        throw KeyError("No value to substitute for " + placeholder(name), Value(name));
    }
    substituted = true;
    return *found;
}

// Confidential values are substituted by their real text; the flag lets the caller mask the result
// afterwards.
std::string Substitutor::substitute(std::string_view text) {
    return substitute_placeholders(text, [this](const std::string& name) {
        const Value value = lookup(name);
        if (value.is_confidential()) used_confidential = true;
        return value.revealed().str();
    });
}

// Empty until the processor sets a path, so log lines before that have no "In ..." prefix.
std::string detail::PathCtx::str() const {
    return path_ ? "In " + format_path(*path_) : std::string();
}

// The path context is shared through the shared_ptr, so each set_path in process_scalar changes
// what the substitutor's log messages name.
TextValueProcessor::TextValueProcessor(Substitutions substitutions, PathPredicate predicate)
    : context_(std::make_shared<detail::PathCtx>()),
      substitutor_(std::move(substitutions), [context = context_] { return context->str(); }),
      predicate_(std::move(predicate)) {}

// Both flags are reset per leaf; for example "pw=${p}" with `p` confidential gives a confidential
// "pw=..." even though the leaf itself was plain.
Value TextValueProcessor::process_scalar(const CfgPath& path, const Value& value) {
    // A confidential text is substituted too; what it becomes stays confidential.
    const Value& text_value = value.revealed();
    // Non-text leaves pass unchanged, and an empty predicate accepts no leaf at all.
    if (!text_value.is_text() || !predicate_ || !predicate_(path, value)) return value;
    context_->set_path(path);
    substitutor_.substituted = false;
    substitutor_.used_confidential = false;
    std::string text = substitutor_.substitute(text_value.as_text());
    Value result = substitutor_.used_confidential || value.is_confidential()
                       ? Value::confidential(std::move(text))
                       : Value(std::move(text));
    if (substitutor_.substituted) {
        logger().debug([&](auto& emit) {
            emit("Substituting value of %s: %r -> %r", format_path(path), value, result);
        });
    }
    return result;
}

// ---- Source maps -------------------------------------------------------------------

Value SetConfigSource::process_scalar(const CfgPath& path, const Value&) {
    // `at` throws for a leaf with no entry, and entries for paths that are not leaves are never
    // copied into the result.
    result_->set(path, sources_.at(path));
    return Value();
}

Value RemoveConfigSource::process_scalar(const CfgPath&, const Value&) {
    sources_.erase(path_);
    return Value();
}

// A missing node or a scalar has at most the one entry at `path`; a container has one per leaf
// below it, found by walking it.
void remove_config_source(CfgSrcDict& sources, const CfgPath& path, const Value* node) {
    if (node == nullptr || node_type(*node) == NodeType::Scalar) {
        sources.erase(path);
        return;
    }
    RemoveConfigSource remover(sources, path);
    process_dict(remover, *node);
}

BadConfigSourceError::BadConfigSourceError(std::string_view prefix, std::string_view kind,
                                           std::vector<CfgPath> entries)
    : ValueError(bad_source_message(prefix, kind, entries)), entries_(std::move(entries)) {}

// Entries usually lie in walk order, so the slot after the last match is tried before a lookup;
// with entries a.x then a.y, matching a.x at 0 makes a.y match at 1 directly.
Value CheckSource::process_scalar(const CfgPath& path, const Value&) {
    std::optional<std::size_t> position;
    if (sources_.holds_at(next_position_, path))
        position = next_position_;
    else
        position = sources_.position_of(path);
    // Missing leaves are collected rather than thrown at once, so a single error lists all of
    // them.
    if (!position) {
        missing_.push_back(path);
        return Value();
    }
    next_position_ = *position + 1;
    ++leaves_with_entry_;
    if (leaf_positions_) leaf_positions_->push_back(*position);
    if (leaf_sources_) leaf_sources_->push_back(sources_.source_at(*position));
    return Value();
}

// Called for every container after its items; only the root call, the last one, runs the final
// check.
Value CheckSource::process_dict(const CfgPath& path, const Value& value,
                                std::vector<ProcessedItem>) {
    if (!path.empty()) return Value();
    if (!missing_.empty()) throw MissingConfigSourceError(std::move(missing_));
    // Leaf paths are distinct, so as many matched leaves as entries leaves none over.
    if (leaves_with_entry_ == sources_.size()) return Value();
    // Reached only when entries outnumber matched leaves; the leaf set is built just here to name
    // the extra entries.
    LeafPaths leaves;
    brix::app::process_dict(leaves, value);
    std::vector<CfgPath> redundant;
    for (auto& [entry, source] : sources_.entries())
        if (!leaves.paths.count(entry)) redundant.push_back(std::move(entry));
    throw RedundantConfigSourceError(std::move(redundant));
}

// ---- Slicing -------------------------------------------------------------------------

Value ConfigSlice::process_scalar(const CfgPath& path, const Value& value) {
    // Leaves outside the branch become null; process_item below drops them, keeping only entries
    // on the way to `path_` and those under it.
    return is_path_within(path, path_) ? value : Value();
}

std::optional<ProcessedItem> ConfigSlice::process_item(const CfgPath& path,
                                                       const Value& key_or_index, Value value) {
    if (!is_path_within(path, path_)) return std::nullopt;
    return DictProcessor::process_item(path, key_or_index, std::move(value));
}

Value ConfigSlice::process_dict(const CfgPath& path, const Value& value,
                                std::vector<ProcessedItem> items) {
    // The root is processed last, so the slice's new source map is built once, holding only
    // entries within the branch, and never shares `cfg`'s map.
    if (path.empty()) {
        result_source_ = std::make_shared<CfgSrcDict>();
        for (auto& [entry, source] : cfg_.source->entries())
            if (is_path_within(entry, path_)) result_source_->set(std::move(entry), source);
    }
    return DictProcessor::process_dict(path, value, std::move(items));
}

// ---- Merging -------------------------------------------------------------------------

// Mappings up to this size are searched entry by entry; larger ones get an index.
constexpr std::size_t LINEAR_LOOKUP_LIMIT = 16;

namespace {

// How many scalar leaves a walk of `node` visits.
std::size_t leaf_count(const Value& node) {
    // Counts leaves the way the walk visits them, so a container moved whole can take exactly that
    // many source entries.
    switch (node_type(node)) {
        case NodeType::Scalar:
            return 1;
        case NodeType::Sequence: {
            std::size_t count = 0;
            for (const Value& item : node.as_list()) count += leaf_count(item);
            return count;
        }
        case NodeType::Mapping: {
            std::size_t count = 0;
            for (const auto& entry : mapping_entries(node)) count += leaf_count(entry.value);
            return count;
        }
    }
    return 0;
}

}  // namespace

// Maps a key to its position in a large left mapping; built lazily by find_left and kept in the
// frame.
struct UpdateConfig::KeyIndex {
    struct Hash {
        std::size_t operator()(const Value& key) const { return hash_value(key); }
    };
    std::unordered_map<Value, std::size_t, Hash> positions;
};

// Each stack starts at the roots: a left frame holds node, confidential flag and key index; a
// right frame holds node and the index of its next child.
UpdateConfig::UpdateConfig(ConfigDict& lhs, const ConfigDict& rhs, bool keep_source_if_same,
                           const std::vector<ConfigSourcePtr>* rhs_leaf_sources)
    : lhs_sources_(*lhs.source),
      rhs_sources_(*rhs.source),
      rhs_leaf_sources_(rhs_leaf_sources),
      keep_source_if_same_(keep_source_if_same) {
    // As for a nested mapping: merging a secret root makes the result secret.
    if (rhs.is_confidential()) lhs.confidential_ = true;
    left_.push_back({&lhs.tree_, false, nullptr});
    right_.push_back({&rhs.value(), 0});
}

// Sources then come from the right map by position, since rhs_leaf_sources_ stays null.
UpdateConfig::UpdateConfig(ConfigDict& lhs, ConfigDict& rhs_taken, bool keep_source_if_same,
                           const std::vector<std::size_t>& rhs_leaf_positions)
    : UpdateConfig(lhs, rhs_taken, keep_source_if_same) {
    rhs_taken_sources_ = rhs_taken.source.get();
    rhs_leaf_positions_ = &rhs_leaf_positions;
}

// next_leaf_ counts right leaves in walk order, the same order CheckSource listed sources or
// positions in; the third right leaf reads entry 2.
void UpdateConfig::take_right_source(const CfgPath& path) {
    const std::size_t leaf = next_leaf_++;
    if (rhs_taken_sources_)
        return lhs_sources_.take(*rhs_taken_sources_, rhs_leaf_positions_->at(leaf));
    // push_path has already pushed this path's hash, so the top is the leaf's own.
    const std::size_t hash = hashes_.back();
    ConfigSourcePtr source =
        rhs_leaf_sources_ ? rhs_leaf_sources_->at(leaf) : rhs_sources_.at(path, hash);
    // Leaves lie below the root, so the walk holds their parent's hash too.
    lhs_sources_.set(path, std::move(source), hash, hashes_[hashes_.size() - 2]);
}

// Mappings of 16 entries or fewer are searched directly; in a larger one the first lookup indexes
// every key by position, e.g. 0 to 19 for 20 entries, and store adds new keys at the end.
Value* UpdateConfig::find_left(LeftFrame& frame, const Value& key) {
    brix::Map& map = frame.node->as_map();
    if (!frame.index) {
        if (map.size() <= LINEAR_LOOKUP_LIMIT) return map.find(key);
        frame.index = std::make_shared<KeyIndex>();
        std::size_t position = 0;
        for (const auto& entry : map) frame.index->positions.emplace(entry.key, position++);
    }
    const auto it = frame.index->positions.find(key);
    if (it == frame.index->positions.end()) return nullptr;
    return &std::next(map.begin(), static_cast<std::ptrdiff_t>(it->second))->value;
}

// An existing value is overwritten in place; otherwise the entry is appended, and in a sequence
// the index must equal its length, so a two-item list accepts only 2.
Value* UpdateConfig::store(const Value& item, Value value, Value* existing) {
    if (existing != nullptr) {
        *existing = std::move(value);
        return existing;
    }
    LeftFrame& frame = left_.back();
    if (frame.node->is_map()) {
        brix::Map& map = frame.node->as_map();
        if (frame.index) frame.index->positions.emplace(item, map.size());
        map.append_new(item, std::move(value));
        return &std::prev(map.end())->value;
    }
    brix::List& list = frame.node->as_list();
    if (!item.is_int() || item.as_int() != static_cast<std::int64_t>(list.size()))
        throw brix::AssertionError("sequence index " + item.repr() + " is not the next one (" +
                                   std::to_string(list.size()) + ") while merging at " +
                                   brix::quote_text(format_path(walk_path())));
    list.push_back(std::move(value));
    return &list.back();
}

// The right child is the parent's child number `next`, since the walk visits children in the order
// the right node holds them.
void UpdateConfig::push_path(const Value& item) {
    const CfgPath& path = walk_path();
    hashes_.push_back(extend_path_hash(hashes_.back(), item));
    RightFrame& right_parent = right_.back();
    const Value* right = nullptr;
    if (right_parent.node->is_list()) {
        right = &right_parent.node->as_list().at(right_parent.next);
    } else {
        const brix::Map& entries = mapping_entries(*right_parent.node);
        right = &std::next(entries.begin(), static_cast<std::ptrdiff_t>(right_parent.next))->value;
    }
    ++right_parent.next;

    const NodeType right_kind = node_type(*right);
    const auto enter = [&](LeftFrame frame) {
        container_on_stack_top_ = true;
        left_.push_back(std::move(frame));
        right_.push_back({right, 0});
    };

    LeftFrame& left_parent = left_.back();
    // A copied container already holds its children on the left, so a scalar only moves its source
    // and a container gets another copied frame to keep leaf counting in step.
    if (left_parent.copied) {  // the value is in place already
        if (right_kind != NodeType::Scalar) return enter({nullptr, false, nullptr, true});
        container_on_stack_top_ = false;
        return take_right_source(path);
    }
    Value* left = left_parent.node->is_map() ? find_left(left_parent, item) : nullptr;
    const std::optional<NodeType> left_kind = node_type(left);

    if (right_kind == NodeType::Scalar) {
        container_on_stack_top_ = false;
        // An equal scalar keeps the left value and source, yet still uses up its right leaf so
        // later leaves pair with their own sources.
        if (left_kind == NodeType::Scalar && keep_source_if_same_ && *left == *right) {
            ++next_leaf_;
            return;
        }
        // A container overwritten by a scalar first loses the entries of all its leaves.
        if (left_kind && *left_kind != NodeType::Scalar)
            remove_config_source(lhs_sources_, path, left);
        store(item, *right, left);
        return take_right_source(path);
    }

    // Two mappings merge key by key; a confidential left one is unwrapped to be written into, and
    // pop_path wraps it again if either side was confidential.
    if (left_kind == NodeType::Mapping && right_kind == NodeType::Mapping) {
        // Merged into; a confidential one is opened here and wrapped again when left.
        bool confidential = right->is_confidential();
        if (left->is_confidential()) {
            confidential = true;
            *left = Value(mapping_entries(*left));
        }
        return enter({left, confidential, nullptr});
    }
    // Anything else is replaced by the right container. Nothing is left to
    // merge in it, so it is copied in one go (a confidential one stays so)
    // rather than entry by entry.
    if (left) remove_config_source(lhs_sources_, path, left);
    // Moving leaves the right container empty, so the walk below it visits no leaves; all its
    // leaves' sources are taken here, leaf_count of them.
    if (rhs_taken_sources_ && !right->is_confidential()) {
        // The right tree is ours to take apart: the container moves over
        // with its leaves' entries, and the walk then finds it empty. (A
        // confidential one is shared, and copying it costs no more.)
        const std::size_t leaves = leaf_count(*right);
        store(item, std::move(const_cast<Value&>(*right)), left);
        for (std::size_t i = 0; i < leaves; ++i) take_right_source(path);
    } else {
        store(item, *right, left);
    }
    enter({nullptr, false, nullptr, true});
}

// container_on_stack_top_ is false only right after a scalar's push, so a scalar's pop leaves the
// frames alone; it is reset so the enclosing container's pop removes its own frames.
void UpdateConfig::pop_path() {
    hashes_.pop_back();
    if (container_on_stack_top_) {
        const LeftFrame& frame = left_.back();
        if (frame.confidential)
            *frame.node =
                Value::confidential(std::move(*frame.node), brix::Confidential::Kind::Mapping);
        left_.pop_back();
        right_.pop_back();
    }
    container_on_stack_top_ = true;
}

// ---- Source comments ---------------------------------------------------------------

Value AddSourceComments::process_scalar(const CfgPath& path, const Value&) {
    // The root gets no comment, nor does a leaf whose source is absent or null.
    if (path.empty() || sources_ == nullptr) return Value();
    const ConfigSourcePtr* source = sources_->find(path);
    if (source != nullptr && *source) comments_.emplace(path, (*source)->str());
    return Value();
}

}  // namespace brix::app
