#include "brix/yaml/parse_yaml.h"

#include <fmt/format.h>
#include <yaml.h>

#include <new>
#include <optional>
#include <unordered_map>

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

// Builds the tree from the events. Open collections wait on a stack of
// frames, which gather their elements; a finished node goes into the
// collection below it. Frames are kept for the next collection opened at
// their depth, so that their buffers serve many collections, and each
// collection is made once, at its final size.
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
                    return std::move(result_);
                case YAML_DOCUMENT_START_EVENT:
                    if (seen_document)
                        throw YamlError("expected a single document, but found another document",
                                        mark);
                    seen_document = true;
                    break;
                case YAML_ALIAS_EVENT:
                    throw YamlError("aliases are not allowed (plain data only)", mark);
                case YAML_SCALAR_EVENT:
                    refuse_anchor_and_tag(event.data.scalar.anchor, event.data.scalar.tag, mark);
                    scalar(event, mark);
                    break;
                case YAML_SEQUENCE_START_EVENT:
                    refuse_anchor_and_tag(event.data.sequence_start.anchor,
                                          event.data.sequence_start.tag, mark);
                    open(false, mark);
                    break;
                case YAML_MAPPING_START_EVENT:
                    refuse_anchor_and_tag(event.data.mapping_start.anchor,
                                          event.data.mapping_start.tag, mark);
                    open(true, mark);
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
    struct Frame {
        bool is_map = false;
        std::vector<MapEntry> entries;  // a mapping's
        std::vector<Value> items;       // a sequence's
        // Mappings: the key waiting for its value, and the positions of the
        // keys so far (in entry order) for naming both places of a duplicate.
        std::optional<Value> key;
        Mark key_mark;
        std::vector<Mark> key_marks;
        // Entry indexes by key hash, made once a mapping grows past a few
        // keys, so that a large mapping is still read in linear time.
        std::unordered_multimap<std::size_t, std::size_t> index;

        void start(bool map) {
            is_map = map;
            key.reset();
            key_marks.clear();
            if (!index.empty()) index.clear();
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

    static void refuse_anchor_and_tag(const yaml_char_t* anchor, const yaml_char_t* tag,
                                      Mark mark) {
        if (anchor)
            throw YamlError(fmt::format("anchors are not allowed (plain data only): &{}",
                                        reinterpret_cast<const char*>(anchor)),
                            mark);
        if (tag)
            throw YamlError(fmt::format("tags are not allowed (plain data only): {}",
                                        reinterpret_cast<const char*>(tag)),
                            mark);
    }

    Frame& top() { return frames_[depth_ - 1]; }
    const Frame& top() const { return frames_[depth_ - 1]; }

    bool expecting_key() const { return depth_ > 0 && top().is_map && !top().key; }

    // The path item of the next node added to the open collection on top.
    Value next_item() const {
        const Frame& frame = top();
        if (frame.is_map) return *frame.key;
        return Value(frame.items.size());
    }

    void scalar(const yaml_event_t& event, Mark mark) {
        const std::string_view text(reinterpret_cast<const char*>(event.data.scalar.value),
                                    event.data.scalar.length);
        Value value;
        if (event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE) {
            auto typed = resolve_plain_scalar(text);
            if (!typed)
                throw YamlError(fmt::format("integer too large for 64 bits: {}", text), mark);
            value = std::move(*typed);
        } else {
            value = Value(text);
        }
        if (expecting_key()) return take_key(std::move(value), mark);
        NodePath leaf;
        if (record_paths_) {
            // Sized once: a copy of `path_` and then a push would allocate twice.
            leaf.reserve(path_.size() + 1);
            leaf.insert(leaf.end(), path_.begin(), path_.end());
            if (depth_ > 0) leaf.push_back(next_item());
        }
        result_.leaf_marks.emplace_back(std::move(leaf), mark);
        add(std::move(value));
    }

    void take_key(Value key, Mark mark) {
        Frame& frame = top();
        if (auto first = find_key(frame, key))
            throw YamlError(fmt::format("duplicate key {} (first defined at {})", key.repr(),
                                        position_text(frame.key_marks[*first])),
                            mark);
        frame.key = std::move(key);
        frame.key_mark = mark;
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

    void open(bool map, Mark mark) {
        if (expecting_key()) throw YamlError("a mapping key must be a scalar", mark);
        if (depth_ >= MAX_NESTING_DEPTH)
            throw YamlError(
                fmt::format("collections nested deeper than {} levels", MAX_NESTING_DEPTH), mark);
        if (depth_ > 0 && record_paths_) path_.push_back(next_item());
        if (frames_.size() == depth_) frames_.emplace_back();
        frames_[depth_++].start(map);
    }

    void close() {
        Value node = top().finish();
        --depth_;
        if (depth_ > 0 && record_paths_) path_.pop_back();
        add(std::move(node));
    }

    void add(Value node) {
        if (depth_ == 0) {
            result_.root = std::move(node);
            return;
        }
        Frame& frame = top();
        if (!frame.is_map) {
            frame.items.push_back(std::move(node));
            return;
        }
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

    // frames_[0, depth_) are the open collections, innermost last; the
    // frames above wait to be used again.
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    const bool record_paths_;
    NodePath path_;  // path of the collection on top of the stack, when recorded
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
