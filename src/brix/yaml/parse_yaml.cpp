#include "brix/yaml/parse_yaml.h"

#include <fmt/format.h>
#include <yaml.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include "brix/errors/error.h"
#include "brix/yaml/core_schema.h"

namespace brix::yaml {

namespace {

std::string position_text(const Mark& mark) {
    return fmt::format("line {}, column {}", mark.line + 1, mark.column + 1);
}

Mark mark_of(const yaml_mark_t& mark) {
    return {mark.line, mark.column};
}

// Mappings with more keys than this find duplicates through a hash index.
constexpr std::size_t LINEAR_KEY_SEARCH_LIMIT = 8;

// The position of byte `offset`, columns counted in characters like libyaml's marks.
Mark mark_at_byte(std::string_view text, std::size_t offset) {
    Mark mark;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++mark.line;
            mark.column = 0;
        } else if ((c & 0xC0) != 0x80) {
            ++mark.column;
        }
    }
    return mark;
}

// Keys are scalars; texts and ints, the usual ones, hash without a copy.
std::size_t key_hash(const Value& key) {
    if (key.is_text()) return std::hash<std::string>()(key.as_text());
    if (key.is_int()) return std::hash<std::int64_t>()(key.as_int());
    return std::hash<std::string>()(key.repr());
}

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {
        if (!yaml_parser_initialize(&parser_)) throw std::bad_alloc();
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size());
        yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
    }
    ~Parser() { yaml_parser_delete(&parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The next event; throws YamlError when the text stops being YAML.
    void next(yaml_event_t& event) {
        if (!yaml_parser_parse(&parser_, &event)) fail();
    }

  private:
    [[noreturn]] void fail() const {
        if (parser_.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
        std::string problem = parser_.problem ? parser_.problem : "unknown YAML error";
        if (parser_.error == YAML_READER_ERROR) {
            // Encoding problems carry a byte offset instead of a mark.
            if (parser_.problem_value != -1)
                problem += fmt::format(": #x{:02X}", parser_.problem_value);
            throw YamlError(problem, mark_at_byte(text_, parser_.problem_offset));
        }
        if (parser_.context)
            problem += fmt::format(" ({} that started at {})", parser_.context,
                                   position_text(mark_of(parser_.context_mark)));
        throw YamlError(problem, mark_of(parser_.problem_mark));
    }

    yaml_parser_t parser_{};
    std::string_view text_;
};

class Event {
  public:
    Event() = default;
    ~Event() { yaml_event_delete(&event_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    yaml_event_t& get() { return event_; }

  private:
    yaml_event_t event_{};
};

// How many scalar leaves (not containers) `node` holds, itself included.
std::size_t leaf_count(const Value& node) {
    std::size_t count = 0;
    if (node.is_map()) {
        for (const MapEntry& entry : node.as_map()) count += leaf_count(entry.value);
    } else if (node.is_list()) {
        for (const Value& item : node.as_list()) count += leaf_count(item);
    } else {
        count = 1;
    }
    return count;
}

// A tag as a document writes it: "!!int" rather than libyaml's full form.
std::string shown_tag(std::string_view tag) {
    constexpr std::string_view YAML_PREFIX = "tag:yaml.org,2002:";
    if (tag.starts_with(YAML_PREFIX)) return "!!" + std::string(tag.substr(YAML_PREFIX.size()));
    return std::string(tag);
}

enum class NodeKind { Scalar, Sequence, Mapping };

std::string_view kind_text(NodeKind kind) {
    switch (kind) {
        case NodeKind::Scalar:
            return "a scalar";
        case NodeKind::Sequence:
            return "a sequence";
        case NodeKind::Mapping:
            return "a mapping";
    }
    return "a node";
}

// The core tag stated on a node of `kind` (`raw` not null); nothing for
// the non-specific "!" on a collection (on a scalar it means text).
// Application tags, and core tags of another kind, are refused.
std::optional<CoreTag> tag_of(const yaml_char_t* raw, NodeKind kind, Mark mark) {
    const std::string_view tag(reinterpret_cast<const char*>(raw));
    if (tag == "!") {
        if (kind == NodeKind::Scalar) return CoreTag::Str;
        return std::nullopt;
    }
    const std::optional<CoreTag> core = core_tag(tag);
    if (!core)
        throw YamlError(
            fmt::format("application tags are not allowed (plain data only): {}", shown_tag(tag)),
            mark);
    const NodeKind fits = *core == CoreTag::Seq   ? NodeKind::Sequence
                          : *core == CoreTag::Map ? NodeKind::Mapping
                                                  : NodeKind::Scalar;
    if (fits != kind)
        throw YamlError(
            fmt::format("tag {} does not fit {}", core_tag_name(*core), kind_text(kind)), mark);
    return core;
}

// The same for a node that may state no tag, as most do.
inline std::optional<CoreTag> checked_tag(const yaml_char_t* raw, NodeKind kind, Mark mark) {
    if (raw == nullptr) return std::nullopt;
    return tag_of(raw, kind, mark);
}

// Builds the tree from the events. Open collections wait on a stack of
// frames, which gather their elements; a finished node goes into the
// collection below it. Frames are kept for the next collection opened at
// their depth, so that their buffers serve many collections, and each
// collection is made once, at its final size.
//
// The marks of the scalar leaves are listed in document order, which is
// also the order of a walk of the finished tree: an alias copies the marks
// of the node it names along with the node, and a merge key puts the
// entries it brings in (and their marks) where it stands.
class Composer {
  public:
    explicit Composer(LeafPaths leaf_paths) : record_paths_(leaf_paths == LeafPaths::Recorded) {}

    ParsedYaml compose(std::string_view text) {
        Parser parser(text);
        bool seen_document = false;
        for (;;) {
            Event holder;
            yaml_event_t& event = holder.get();
            parser.next(event);
            const Mark mark = mark_of(event.start_mark);
            switch (event.type) {
                case YAML_STREAM_END_EVENT:
                    if (record_paths_) record_leaf_paths();
                    return std::move(result_);
                case YAML_DOCUMENT_START_EVENT:
                    if (seen_document)
                        throw YamlError("expected a single document, but found another document",
                                        mark);
                    seen_document = true;
                    break;
                case YAML_ALIAS_EVENT:
                    ++written_nodes_;
                    alias(reinterpret_cast<const char*>(event.data.alias.anchor), mark);
                    break;
                case YAML_SCALAR_EVENT:
                    ++written_nodes_;
                    scalar(event, mark);
                    break;
                case YAML_SEQUENCE_START_EVENT:
                    ++written_nodes_;
                    checked_tag(event.data.sequence_start.tag, NodeKind::Sequence, mark);
                    open(false, mark, event.data.sequence_start.anchor);
                    break;
                case YAML_MAPPING_START_EVENT:
                    ++written_nodes_;
                    checked_tag(event.data.mapping_start.tag, NodeKind::Mapping, mark);
                    open(true, mark, event.data.mapping_start.anchor);
                    break;
                case YAML_SEQUENCE_END_EVENT:
                case YAML_MAPPING_END_EVENT:
                    close();
                    break;
                default:
                    break;
            }
        }
    }

  private:
    // A node that aliases may copy.
    struct Anchor {
        Value node;
        std::vector<Mark> marks;  // of its scalar leaves, in document order
        std::size_t nodes = 1;    // nodes it stands for, what its own aliases copy included
        std::size_t height = 0;   // levels of collections in it (0 for a scalar)
    };

    // The merge key of a mapping ("<<: *base"): the mappings it brings in,
    // the marks of their leaves, and where it stands among the entries.
    struct Merge {
        Value value;
        std::vector<Mark> marks;
        std::size_t position = 0;
        Mark mark;
    };

    struct Frame {
        bool is_map = false;
        std::vector<MapEntry> entries;  // a mapping's
        std::vector<Value> items;       // a sequence's
        // Mappings: the key waiting for its value, and the positions of the
        // keys so far (in entry order) for naming both places of a duplicate.
        std::optional<Value> key;
        Mark key_mark;
        bool key_is_merge = false;  // the waiting key is "<<"
        std::vector<Mark> key_marks;
        // Entry indexes by key hash, made once a mapping grows past a few
        // keys, so that a large mapping is still read in linear time.
        std::unordered_multimap<std::size_t, std::size_t> index;
        std::optional<Merge> merge;
        std::string anchor;           // the collection's anchor; empty for none
        std::size_t marks_start = 0;  // where its leaves' marks begin
        std::size_t nodes_start = 0;  // nodes of the document when it opened
        std::size_t height = 1;       // levels of collections, itself included

        void start(bool map) {
            is_map = map;
            key.reset();
            key_is_merge = false;
            key_marks.clear();
            if (!index.empty()) index.clear();
            merge.reset();
            anchor.clear();
            height = 1;
        }
        // The collection gathered, at its final size; the frame is empty after.
        Value finish() {
            Value node =
                is_map ? Value(Map(std::vector<MapEntry>(std::make_move_iterator(entries.begin()),
                                                         std::make_move_iterator(entries.end()))))
                       : Value(List(std::make_move_iterator(items.begin()),
                                    std::make_move_iterator(items.end())));
            entries.clear();
            items.clear();
            return node;
        }
    };

    Frame& top() { return frames_[depth_ - 1]; }
    const Frame& top() const { return frames_[depth_ - 1]; }

    bool expecting_key() const { return depth_ > 0 && top().is_map && !top().key; }

    std::size_t document_nodes() const { return written_nodes_ + copied_nodes_; }

    void scalar(const yaml_event_t& event, Mark mark) {
        const std::string_view text(reinterpret_cast<const char*>(event.data.scalar.value),
                                    event.data.scalar.length);
        const bool plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
        const std::optional<CoreTag> tag =
            checked_tag(event.data.scalar.tag, NodeKind::Scalar, mark);
        Value value;
        if (tag) {
            value = tagged_value(*tag, text, mark);
        } else if (plain) {
            auto typed = resolve_plain_scalar(text);
            if (!typed)
                throw YamlError(fmt::format("integer too large for 64 bits: {}", text), mark);
            value = std::move(*typed);
        } else {
            value = Value(text);
        }
        if (event.data.scalar.anchor) define_anchor(event.data.scalar.anchor, value, mark);
        if (expecting_key()) return take_key(std::move(value), mark, plain && !tag && text == "<<");
        result_.leaf_marks.emplace_back(NodePath{}, mark);
        add(std::move(value));
    }

    // The value of a scalar with a core tag (rare, hence apart).
    static Value tagged_value(CoreTag tag, std::string_view text, Mark mark) {
        auto typed = resolve_tagged_scalar(tag, text);
        if (!typed)
            throw YamlError(
                fmt::format("{} is not a valid {}", quote_text(text), core_tag_name(tag)), mark);
        return std::move(*typed);
    }

    void define_anchor(const yaml_char_t* name, const Value& value, Mark mark) {
        anchors_[reinterpret_cast<const char*>(name)] = {value, {mark}};
    }

    void alias(const char* name, Mark mark) {
        const auto found = anchors_.find(name);
        if (found == anchors_.end())
            throw YamlError(fmt::format("undefined alias *{}", name), mark);
        const Anchor& anchor = found->second;
        // What aliases copy is bounded, so that a small text cannot make a
        // tree that fills the memory (a "billion laughs").
        copied_nodes_ += anchor.nodes;
        const std::size_t limit = std::min(MAX_ALIAS_NODES, MAX_ALIAS_RATIO * written_nodes_);
        if (copied_nodes_ > limit)
            throw YamlError(fmt::format("aliases expand the document past {} nodes", limit), mark);
        if (depth_ + anchor.height > MAX_NESTING_DEPTH)
            throw YamlError(
                fmt::format("collections nested deeper than {} levels", MAX_NESTING_DEPTH), mark);
        if (expecting_key()) {
            if (anchor.height > 0) throw YamlError("a mapping key must be a scalar", mark);
            return take_key(Value(anchor.node), mark, false);
        }
        for (const Mark& leaf : anchor.marks) result_.leaf_marks.emplace_back(NodePath{}, leaf);
        if (depth_ > 0) top().height = std::max(top().height, anchor.height + 1);
        add(Value(anchor.node));
    }

    void take_key(Value&& key, Mark mark, bool merge) {
        Frame& frame = top();
        if (merge) {
            take_merge_key(frame, mark);
        } else if (auto first = find_key(frame, key)) {
            throw YamlError(fmt::format("duplicate key {} (first defined at {})", key.repr(),
                                        position_text(frame.key_marks[*first])),
                            mark);
        }
        frame.key = std::move(key);
        frame.key_mark = mark;
    }

    static void take_merge_key(Frame& frame, Mark mark) {
        if (frame.merge)
            throw YamlError(fmt::format("duplicate merge key '<<' (first defined at {})",
                                        position_text(frame.merge->mark)),
                            mark);
        frame.key_is_merge = true;
    }

    static std::optional<std::size_t> find_key(const Frame& frame, const Value& key) {
        const std::vector<MapEntry>& entries = frame.entries;
        if (entries.size() <= LINEAR_KEY_SEARCH_LIMIT) {
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].key == key) return i;
            return std::nullopt;
        }
        auto [first, last] = frame.index.equal_range(key_hash(key));
        for (auto it = first; it != last; ++it)
            if (entries[it->second].key == key) return it->second;
        return std::nullopt;
    }

    void open(bool map, Mark mark, const yaml_char_t* anchor) {
        if (expecting_key()) throw YamlError("a mapping key must be a scalar", mark);
        if (depth_ >= MAX_NESTING_DEPTH)
            throw YamlError(
                fmt::format("collections nested deeper than {} levels", MAX_NESTING_DEPTH), mark);
        if (frames_.size() == depth_) frames_.emplace_back();
        Frame& frame = frames_[depth_++];
        frame.start(map);
        if (anchor) frame.anchor = reinterpret_cast<const char*>(anchor);
        frame.marks_start = result_.leaf_marks.size();
        frame.nodes_start = document_nodes() - 1;  // its own start event included
    }

    void close() {
        Frame& frame = top();
        if (frame.merge) apply_merge(frame);
        const std::size_t height = frame.height;
        if (!frame.anchor.empty()) {
            Anchor& anchor = anchors_[frame.anchor];
            anchor.marks.clear();
            for (auto it =
                     result_.leaf_marks.begin() + static_cast<std::ptrdiff_t>(frame.marks_start);
                 it != result_.leaf_marks.end(); ++it)
                anchor.marks.push_back(it->second);
            anchor.nodes = document_nodes() - frame.nodes_start;
            anchor.height = height;
            anchor.node = frame.finish();
            --depth_;
            if (depth_ > 0) top().height = std::max(top().height, height + 1);
            return add(Value(anchor.node));
        }
        Value node = frame.finish();
        --depth_;
        if (depth_ > 0) top().height = std::max(top().height, height + 1);
        add(std::move(node));
    }

    void add(Value&& node) {
        if (depth_ == 0) {
            result_.root = std::move(node);
            return;
        }
        Frame& frame = top();
        if (!frame.is_map) {
            frame.items.push_back(std::move(node));
            return;
        }
        if (frame.key_is_merge) return take_merge(frame, std::move(node));
        std::vector<MapEntry>& entries = frame.entries;
        frame.key_marks.push_back(frame.key_mark);
        entries.push_back(MapEntry{std::move(*frame.key), std::move(node)});
        frame.key.reset();
        if (entries.size() > LINEAR_KEY_SEARCH_LIMIT) {
            if (frame.index.empty()) {
                for (std::size_t i = 0; i < entries.size(); ++i)
                    frame.index.emplace(key_hash(entries[i].key), i);
            } else {
                frame.index.emplace(key_hash(entries.back().key), entries.size() - 1);
            }
        }
    }

    // The value of a merge key: kept aside with the marks of its leaves
    // until the mapping is complete, as its own keys win wherever they stand.
    void take_merge(Frame& frame, Value&& value) {
        bool mappings = value.is_map();
        if (value.is_list()) {
            mappings = true;
            for (const Value& item : value.as_list()) mappings = mappings && item.is_map();
        }
        if (!mappings)
            throw YamlError("a merge key '<<' takes a mapping or a sequence of mappings",
                            frame.key_mark);
        const std::size_t leaves = leaf_count(value);
        std::vector<std::pair<NodePath, Mark>>& marks = result_.leaf_marks;
        Merge merge{std::move(value), {}, frame.entries.size(), frame.key_mark};
        merge.marks.reserve(leaves);
        for (auto it = marks.end() - static_cast<std::ptrdiff_t>(leaves); it != marks.end(); ++it)
            merge.marks.push_back(it->second);
        marks.resize(marks.size() - leaves);
        frame.merge = std::move(merge);
        frame.key.reset();
        frame.key_is_merge = false;
    }

    // Puts the entries of the merged mappings where the merge key stood:
    // those of earlier mappings first, each key once, none that the mapping
    // has itself. Their leaves' marks go with them.
    void apply_merge(Frame& frame) {
        Merge& merge = *frame.merge;
        std::vector<MapEntry> brought;
        std::vector<Mark> brought_marks;
        std::unordered_multimap<std::size_t, std::size_t> brought_index;
        std::size_t mark = 0;
        const auto bring = [&](Map& from) {
            for (MapEntry& entry : from) {
                const std::size_t leaves = leaf_count(entry.value);
                const auto first = merge.marks.begin() + static_cast<std::ptrdiff_t>(mark);
                mark += leaves;
                if (find_key(frame, entry.key)) continue;
                const std::size_t hash = key_hash(entry.key);
                auto [same, end] = brought_index.equal_range(hash);
                bool taken = false;
                for (; same != end && !taken; ++same)
                    taken = brought[same->second].key == entry.key;
                if (taken) continue;
                brought_index.emplace(hash, brought.size());
                brought.push_back(std::move(entry));
                brought_marks.insert(brought_marks.end(), first,
                                     first + static_cast<std::ptrdiff_t>(leaves));
            }
        };
        if (merge.value.is_map()) {
            bring(merge.value.as_map());
        } else {
            for (Value& item : merge.value.as_list()) bring(item.as_map());
        }

        std::vector<std::pair<NodePath, Mark>>& marks = result_.leaf_marks;
        std::vector<MapEntry> entries;
        entries.reserve(frame.entries.size() + brought.size());
        std::vector<std::pair<NodePath, Mark>> entry_marks;
        entry_marks.reserve(marks.size() - frame.marks_start + brought_marks.size());
        auto own_mark = marks.begin() + static_cast<std::ptrdiff_t>(frame.marks_start);
        const auto put_brought = [&] {
            std::move(brought.begin(), brought.end(), std::back_inserter(entries));
            for (const Mark& leaf : brought_marks) entry_marks.emplace_back(NodePath{}, leaf);
        };
        for (std::size_t i = 0; i < frame.entries.size(); ++i) {
            if (i == merge.position) put_brought();
            const auto leaves = static_cast<std::ptrdiff_t>(leaf_count(frame.entries[i].value));
            std::move(own_mark, own_mark + leaves, std::back_inserter(entry_marks));
            own_mark += leaves;
            entries.push_back(std::move(frame.entries[i]));
        }
        if (merge.position == frame.entries.size()) put_brought();
        marks.resize(frame.marks_start);
        std::move(entry_marks.begin(), entry_marks.end(), std::back_inserter(marks));
        frame.entries = std::move(entries);
        frame.merge.reset();
    }

    // Gives each leaf mark the path of its leaf: the marks follow the order
    // of a walk of the tree.
    void record_leaf_paths() {
        auto& marks = result_.leaf_marks;
        if (marks.empty() && result_.root.is_null()) return;  // an empty text
        NodePath path;
        std::size_t next = 0;
        record_paths(result_.root, path, next);
        if (next != marks.size())
            throw AssertionError(fmt::format("{} of {} leaf positions belong to no leaf",
                                             marks.size() - next, marks.size()));
    }

    // The tree is bounded in depth, so this recursion is too.
    void record_paths(const Value& node, NodePath& path, std::size_t& next) {
        if (node.is_map()) {
            for (const MapEntry& entry : node.as_map()) {
                path.push_back(entry.key);
                record_paths(entry.value, path, next);
                path.pop_back();
            }
        } else if (node.is_list()) {
            const List& items = node.as_list();
            for (std::size_t i = 0; i < items.size(); ++i) {
                path.emplace_back(i);
                record_paths(items[i], path, next);
                path.pop_back();
            }
        } else {
            if (next >= result_.leaf_marks.size())
                throw AssertionError("a leaf of the YAML tree has no recorded position");
            result_.leaf_marks[next++].first = path;
        }
    }

    // frames_[0, depth_) are the open collections, innermost last; the
    // frames above wait to be used again.
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    const bool record_paths_;
    std::unordered_map<std::string, Anchor> anchors_;
    std::size_t written_nodes_ = 0;  // nodes written in the text (an alias counts one)
    std::size_t copied_nodes_ = 0;   // nodes that aliases copied in
    ParsedYaml result_;
};

}  // namespace

YamlError::YamlError(std::string problem, Mark mark)
    : UserError(fmt::format("{} at {}", problem, position_text(mark))),
      problem_(std::move(problem)),
      mark_(mark) {}

ParsedYaml parse_yaml(std::string_view text, LeafPaths leaf_paths) {
    return Composer(leaf_paths).compose(text);
}

}  // namespace brix::yaml
