/*
 * Tests the tree walk done by process_dict through DictProcessor subclasses that override its
 * hooks. A recorder logs each hook call with its formatted path and then defers to the base hook,
 * so the rebuilt result must equal the input. Small subclasses drop or rename items to show how
 * the base hooks rebuild sequences and mappings from what the hooks return. Further cases check
 * node_type classification, the dotted and bracketed text of format_path, and the prefix rule of
 * is_path_within.
 */
#include "brix/app/process_dict.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brix::app {
namespace {

using brix::List;
using brix::Map;
using brix::Value;

// Writes down every call with the path it got.
class Recorder : public DictProcessor {
  public:
    // Trace in call order. Each entry starts with the hook's name, so the expected lists in
    // CallOrder read as a trace of the walk.
    std::vector<std::string> calls;

    // push_path gets the key or index being entered and pop_path gets nothing, so each child's
    // calls in the trace sit between a "push" and a "pop".
    void push_path(const Value& item) override { calls.push_back("push " + item.str()); }
    void pop_path() override { calls.push_back("pop"); }
    // The root path is empty, so format_path gives "" and a lone scalar logs as "scalar =x".
    Value process_scalar(const CfgPath& path, const Value& value) override {
        calls.push_back("scalar " + format_path(path) + "=" + value.str());
        return DictProcessor::process_scalar(path, value);
    }
    Value process_dict(const CfgPath& path, const Value& value,
                       std::vector<ProcessedItem> items) override {
        calls.push_back("dict " + format_path(path) + " #" + std::to_string(items.size()));
        return DictProcessor::process_dict(path, value, std::move(items));
    }
    Value process_seq(const CfgPath& path, const Value& value, std::vector<Value> items) override {
        calls.push_back("seq " + format_path(path) + " #" + std::to_string(items.size()));
        return DictProcessor::process_seq(path, value, std::move(items));
    }
    // In the trace this call comes just before the matching seq_item or dict_item call, e.g. "item
    // a[0]" then "seq_item 0".
    std::optional<ProcessedItem> process_item(const CfgPath& path, const Value& key,
                                              Value value) override {
        calls.push_back("item " + format_path(path));
        return DictProcessor::process_item(path, key, std::move(value));
    }
    std::optional<ProcessedItem> process_seq_item(const CfgPath& path, Value index,
                                                  Value value) override {
        calls.push_back("seq_item " + index.str());
        return DictProcessor::process_seq_item(path, std::move(index), std::move(value));
    }
    std::optional<ProcessedItem> process_dict_item(const CfgPath& path, Value key,
                                                   Value value) override {
        calls.push_back("dict_item " + key.str());
        return DictProcessor::process_dict_item(path, std::move(key), std::move(value));
    }
};

TEST(ProcessDictTest, CallOrder) {
    struct Case {
        const char* name;
        Value tree;
        std::vector<std::string> calls;
    };
    // Inside each push/pop pair, the child's own scalar, dict or seq call comes first, then item,
    // then seq_item or dict_item. A container's call follows all of its children and counts the
    // items it kept. The root mapping has the empty path, which is why "dict  #2" has two spaces.
    const Case cases[] = {
        {"lone scalar", Value("x"), {"scalar =x"}},
        {"empty mapping", Value(Map{}), {"dict  #0"}},
        {"nested",
         Value(Map{{"a", List{1, Map{}}}, {"b", "t"}}),
         {"push a",      "push 0",       "scalar a[0]=1", "item a[0]",  "seq_item 0", "pop",
          "push 1",      "dict a[1] #0", "item a[1]",     "seq_item 1", "pop",        "seq a #2",
          "item a",      "dict_item a",  "pop",           "push b",     "scalar b=t", "item b",
          "dict_item b", "pop",          "dict  #2"}},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        const Value result = process_dict(recorder, c.tree);
        EXPECT_EQ(recorder.calls, c.calls) << c.name;
        EXPECT_EQ(result, c.tree) << c.name;  // the default rebuilds an equal tree
    }
}

// A nullopt from process_item drops that element, and the rebuilt list closes the gap: "b" and "c"
// end up at positions 0 and 1.
TEST(ProcessDictTest, DroppedElementShiftsTheRest) {
    class DropFirst : public DictProcessor {
        std::optional<ProcessedItem> process_item(const CfgPath& path, const Value& index,
                                                  Value value) override {
            // For the root list the index is the element's position, so only the first element,
            // "a", is dropped.
            if (index == Value(0)) return std::nullopt;
            return DictProcessor::process_item(path, index, std::move(value));
        }
    } drop_first;
    EXPECT_EQ(process_dict(drop_first, List{"a", "b", "c"}), Value(List{"b", "c"}));
}

TEST(ProcessDictTest, ALaterItemWithTheSameKeyReplacesTheEarlierOneAtEverySize) {
    // Gives every key of a mapping but the first and the last the same name.
    class Collapse : public DictProcessor {
        std::optional<ProcessedItem> process_dict_item(const CfgPath& path, Value key,
                                                       Value value) override {
            // The key is renamed before the base builds the item, so every middle key collides on
            // "k". The later item replaces the earlier one.
            if (key != Value("first") && key != Value("last")) key = Value("k");
            return DictProcessor::process_dict_item(path, std::move(key), std::move(value));
        }
    } collapse;
    // Both sides of the size up to which maps are built by plain lookups.
    for (int size : {5, 16, 17, 40}) {
        Map tree{{"first", 0}};
        // Keys key1..key(size-2) get the values 1..size-2. For size 5 these are key1=1, key2=2 and
        // key3=3, so the surviving "k" holds 3, which is size-2.
        for (int i = 1; i + 1 < size; ++i) tree.set("key" + std::to_string(i), i);
        tree.set("last", size);
        const Value result = process_dict(collapse, tree);
        EXPECT_EQ(result, Value(Map{{"first", 0}, {"k", size - 2}, {"last", size}})) << size;
    }
}

// The children of a confidential mapping are still visited: the recorder sees db.k=v unmasked. The
// rebuilt value keeps the confidential wrapper.
TEST(ProcessDictTest, ConfidentialMappingIsWalkedAndStaysConfidential) {
    const Value secret = Value::confidential(Map{{"k", "v"}}, brix::Confidential::Kind::Mapping);
    Recorder recorder;
    const Value result = process_dict(recorder, Map{{"db", secret}});
    EXPECT_THAT(recorder.calls, ::testing::Contains("scalar db.k=v"));
    EXPECT_EQ(result, Value(Map{{"db", secret}}));
    EXPECT_TRUE(result.as_map().at("db").is_confidential());
}

TEST(ProcessDictTest, NodeTypes) {
    EXPECT_EQ(node_type(Value(Map{})), NodeType::Mapping);
    EXPECT_EQ(node_type(Value(List{})), NodeType::Sequence);
    // A null Value, an integer and a confidential string are all classed as scalars.
    for (const Value& scalar : {Value("text"), Value(), Value(1), Value::confidential("x")})
        EXPECT_EQ(node_type(scalar), NodeType::Scalar) << scalar.repr();
    // A bare nullptr has no node type at all, so node_type returns nullopt.
    EXPECT_EQ(node_type(nullptr), std::nullopt);
}

TEST(ProcessDictTest, FormatPath) {
    // String parts are joined with dots and any other part is bracketed in its text form (None for
    // null, True for a boolean). A path that starts with a string gets no leading dot.
    const std::pair<CfgPath, std::string> cases[] = {
        {{}, ""},
        {{"handlers", "console", "filters", 0}, "handlers.console.filters[0]"},
        {{"ports", 80}, "ports[80]"},
        {{0, "a"}, "[0].a"},
        {{"a", Value(), true}, "a[None][True]"},
    };
    for (const auto& [path, text] : cases) EXPECT_EQ(format_path(path), text);
}

TEST(ProcessDictTest, IsPathWithin) {
    struct Case {
        CfgPath lhs, rhs;
        bool within;
    };
    // The relation holds when either path is a prefix of the other, in either order. An equal path
    // counts, and the empty path is within any path.
    const Case cases[] = {
        {{"a", "b"}, {"a"}, true}, {{"a"}, {"a", "b"}, true}, {{"a", "c"}, {"a", "b"}, false},
        {{}, {"x", 1}, true},      {{"a"}, {"a"}, true},      {{"b"}, {"a"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_path_within(c.lhs, c.rhs), c.within)
            << format_path(c.lhs) << " / " << format_path(c.rhs);
}

}  // namespace
}  // namespace brix::app
