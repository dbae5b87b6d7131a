// The data of the configuration layer: configuration trees (`ConfigDict`),
// the map that tells for every leaf where its value came from (`CfgSrcDict`,
// keyed by `CfgPath`), and the kinds of source.
//
// A tree is a brix::Value: mappings are brix::Map (or a confidential wrapper
// around one), sequences brix::List, everything else is a scalar. Only the
// root of a tree carries a source map; nested mappings are plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "brix/errors/error.h"
#include "brix/value/value.h"

namespace brix::app {

// The path of a node from the root: a mapping key (text, whole number or
// null) for each mapping passed, a 0-based whole-number index for each
// sequence passed. The root's path is empty.
using CfgPath = std::vector<brix::Value>;

// The text of a path as UTF-8 (the form every text of this program has),
// and back; a narrow path text on Windows would use the ANSI code page.
std::string path_text(const std::filesystem::path& path);
std::filesystem::path text_path(std::string_view text);

// A hash of the scalars that serve as keys (text, numbers, booleans, null,
// paths, date-times); containers hash by kind and size only.
std::size_t hash_value(const brix::Value& value);

// The hash of a path is built item by item from PATH_HASH_SEED (the empty
// path's), so walkers can keep it up to date as they go down and up.
inline constexpr std::size_t PATH_HASH_SEED = 0x51ed270b27bd1f43ULL;
std::size_t extend_path_hash(std::size_t path_hash, const brix::Value& item);

struct CfgPathHash {
    std::size_t operator()(const CfgPath& path) const;
};

// A lookup that found nothing: carries the key that was looked for.
class KeyError : public brix::Error {
  public:
    KeyError(std::string message, brix::Value key)
        : Error(std::move(message)), key_(std::move(key)) {}
    const brix::Value& key() const { return key_; }
    std::string type_name() const override { return "KeyError"; }

  private:
    brix::Value key_;
};

// An operation that a kind of object deliberately does not offer.
class NotImplementedError : public brix::Error {
  public:
    using Error::Error;
    std::string type_name() const override { return "NotImplementedError"; }
};

// Where a value came from. Sources are immutable and shared.
class ConfigSource {
  public:
    virtual ~ConfigSource() = default;
    // The text shown beside a value ("by default", "from FILE:LINE:COL").
    virtual std::string str() const = 0;
    // The debug form, with the fields in single quotes.
    virtual std::string repr() const = 0;
    // Equal when of the same kind with equal fields.
    virtual bool operator==(const ConfigSource& other) const = 0;
    virtual std::size_t hash() const = 0;
};

// null means "no source": the leaf is shown without one.
using ConfigSourcePtr = std::shared_ptr<const ConfigSource>;

// Both null, or both set and equal.
bool same_source(const ConfigSourcePtr& lhs, const ConfigSourcePtr& rhs);

// A source told in words, for values that did not come from a file.
class TextConfigSource final : public ConfigSource {
  public:
    explicit TextConfigSource(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

    std::string str() const override { return text_; }
    std::string repr() const override;  // TextConfigSource('by default')
    bool operator==(const ConfigSource& other) const override;
    std::size_t hash() const override;

  private:
    std::string text_;
};

// A file, and optionally the place in it (":LINE:COL", both from 1).
class FileConfigSource final : public ConfigSource {
  public:
    explicit FileConfigSource(std::string path, std::optional<std::string> location = {});
    explicit FileConfigSource(const std::filesystem::path& path,
                              std::optional<std::string> location = {});
    explicit FileConfigSource(const char* path, std::optional<std::string> location = {})
        : FileConfigSource(std::string(path), std::move(location)) {}

    const std::string& path() const { return shared_->path; }
    // The place in the file, as given or ":LINE:COL" for a position; none
    // for the file as a whole.
    std::optional<std::string> location() const;
    // The same file at another place.
    FileConfigSource with_location(std::optional<std::string> location) const;
    // The same file at `line` and `column` (both from 1), whose location is
    // ":LINE:COL". Kept as two numbers and shown as text only when asked,
    // as a file read gives a source to every leaf; the path text is shared.
    FileConfigSource at_position(std::uint32_t line, std::uint32_t column) const;

    // "from PATH[LOCATION]", underlined and blue, as a terminal hyperlink to
    // "editfile://PATH[LOCATION]". Brackets in the path stay literal.
    std::string str() const override;
    // FileConfigSource(path='...'[, location='...'])
    std::string repr() const override;
    bool operator==(const ConfigSource& other) const override;
    std::size_t hash() const override;

  private:
    struct Shared {
        std::string path;
        std::optional<std::string> location;  // when given as text
    };
    FileConfigSource(std::shared_ptr<const Shared> shared, std::uint32_t line, std::uint32_t column)
        : shared_(std::move(shared)), line_(line), column_(column) {}

    std::shared_ptr<const Shared> shared_;
    // A position when `line_` is not 0; else the location is the shared one.
    std::uint32_t line_ = 0;
    std::uint32_t column_ = 0;
};

struct ConfigSourceHash {
    std::size_t operator()(const ConfigSourcePtr& source) const {
        return source ? source->hash() : 0;
    }
};
struct ConfigSourceEqual {
    bool operator()(const ConfigSourcePtr& lhs, const ConfigSourcePtr& rhs) const {
        return same_source(lhs, rhs);
    }
};

// What answers "which source has the leaf at this path".
class CfgSrcLookup {
  public:
    virtual ~CfgSrcLookup() = default;
    // The source for `path` (null: an entry without source); throws KeyError
    // carrying the path when there is no entry.
    virtual ConfigSourcePtr at(const CfgPath& path) const = 0;
};

// The source map of a tree: one entry per scalar leaf path, kept in
// insertion order (a replaced entry keeps its place). The calls that take a
// `hash` expect CfgPathHash of the path, for callers that keep it already.
class CfgSrcDict : public CfgSrcLookup {
  public:
    CfgSrcDict() = default;
    CfgSrcDict(std::initializer_list<std::pair<CfgPath, ConfigSourcePtr>> entries);

    std::size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }
    void reserve(std::size_t entries);
    bool contains(const CfgPath& path) const { return find(path) != nullptr; }
    bool contains(const CfgPath& path, std::size_t hash) const {
        return find(path, hash) != nullptr;
    }
    // The entry for `path`, or nullptr when there is none.
    const ConfigSourcePtr* find(const CfgPath& path) const {
        return find(path, CfgPathHash{}(path));
    }
    const ConfigSourcePtr* find(const CfgPath& path, std::size_t hash) const;
    ConfigSourcePtr at(const CfgPath& path) const override { return at(path, CfgPathHash{}(path)); }
    ConfigSourcePtr at(const CfgPath& path, std::size_t hash) const;
    // Inserts or replaces.
    void set(const CfgPath& path, ConfigSourcePtr source);
    void set(const CfgPath& path, ConfigSourcePtr source, std::size_t hash);
    // The same for a path that is not empty, given also the hash of its
    // parent (the path without its last item), for walkers that keep it.
    void set(const CfgPath& path, ConfigSourcePtr source, std::size_t hash,
             std::size_t parent_hash);
    // Where the entry for `path` lies, as a handle for take(); nothing when
    // there is none. Handles stay valid while the map is not changed.
    std::optional<std::size_t> position_of(const CfgPath& path, std::size_t hash) const;
    std::optional<std::size_t> position_of(const CfgPath& path) const {
        return position_of(path, CfgPathHash{}(path));
    }
    // Whether the entry at `position` (any number) is there and is the one
    // for `path`: a walker that expects the entries in its own order tries
    // the next one first, without hashing the path.
    bool holds_at(std::size_t position, const CfgPath& path) const {
        return position < stored_.size() && stored_[position].live &&
               holds(stored_[position], path);
    }
    // The source of the entry at `position` (from position_of or holds_at).
    const ConfigSourcePtr& source_at(std::size_t position) const {
        return stored_.at(position).source;
    }
    // Moves the entry of `from` at `position` (from its position_of) here,
    // inserting or replacing, without copying or hashing its path. The entry
    // stays in `from` without path and source: `from` is to be cleared
    // before it is used again.
    void take(CfgSrcDict& from, std::size_t position);
    bool erase(const CfgPath& path);
    void clear();
    // The entries in insertion order.
    std::vector<std::pair<CfgPath, ConfigSourcePtr>> entries() const;

    // Same paths with equal sources; the order does not count.
    bool operator==(const CfgSrcDict& other) const;

  private:
    // Entries live in insertion order in `stored_`; `slots_` is an
    // open-addressing index over them (linear probing, a power of two in size).
    // A path is kept as its last item under its parent path, which is kept
    // once in `parents_` for all its children: the leaves of a large file
    // share a few parents, and a path of its own per leaf would be most of
    // the map's memory.
    struct Stored {
        brix::Value item;  // the path's last item (null for the empty path)
        ConfigSourcePtr source;
        std::size_t hash;
        std::uint32_t parent;  // in `parents_`; NO_PARENT for the empty path
        bool live;
    };
    // Eight bytes, so that the index of a large map stays small enough for
    // the caches: part of the hash filters the entries worth comparing.
    struct Slot {
        std::uint32_t hash_part = 0;
        std::uint32_t index = EMPTY;
    };
    static std::uint32_t hash_part(std::size_t hash) { return static_cast<std::uint32_t>(hash); }
    static constexpr std::uint32_t EMPTY = 0xffffffff;
    static constexpr std::uint32_t REMOVED = 0xfffffffe;
    static constexpr std::uint32_t NO_PARENT = 0xffffffff;

    // Whether `entry` stands for `path`.
    bool holds(const Stored& entry, const CfgPath& path) const;
    // The slot holding `path`, or slots_.size() when there is none.
    std::size_t slot_of(const CfgPath& path, std::size_t hash) const;
    // The parent of `path` in `parents_` (the first `length` items of
    // `path`, whose hash is `hash`), added when missing.
    std::uint32_t parent_of(const CfgPath& path, std::size_t length, std::size_t hash);
    void rebuild_parent_index(std::size_t slot_count);
    // Inserts or replaces the entry `item` under `parent`.
    void put(std::uint32_t parent, brix::Value item, ConfigSourcePtr source, std::size_t hash);
    // Makes room for one more entry: a larger index, dropping removed entries.
    void grow();
    void rebuild(std::size_t slot_count);

    std::vector<Stored> stored_;
    std::vector<Slot> slots_;
    std::size_t live_ = 0;
    std::size_t removed_slots_ = 0;
    // The distinct parent paths, and an index over them like `slots_`.
    struct Parent {
        CfgPath path;
        std::size_t hash;
    };
    std::vector<Parent> parents_;
    std::vector<Slot> parent_slots_;
    // The parent found last: the next entry set or taken is mostly its sibling.
    std::uint32_t last_parent_ = NO_PARENT;
};

namespace detail {

// One source standing for every path of a tree. It answers lookups only:
// it has no entries to count or list.
class SourceDict final : public CfgSrcLookup {
  public:
    explicit SourceDict(ConfigSourcePtr source) : source_(std::move(source)) {}
    ConfigSourcePtr at(const CfgPath&) const override { return source_; }
    // Both throw NotImplementedError.
    [[noreturn]] std::size_t size() const;
    [[noreturn]] std::vector<std::pair<CfgPath, ConfigSourcePtr>> entries() const;

  private:
    ConfigSourcePtr source_;
};

}  // namespace detail

// A configuration tree: an insertion-ordered mapping at the root plus the
// `source` map of its leaves.
//
// Copies share the source map (as `source` is a shared pointer), so an entry
// added through one copy is seen through the other; the entries themselves
// are values and are copied. Changing an entry never changes `source`; the
// operations that rebuild or merge trees keep the two in step.
class ConfigDict {
  public:
    // An empty tree with a new, empty source map.
    ConfigDict() : ConfigDict(brix::Map{}) {}
    ConfigDict(std::initializer_list<brix::MapEntry> entries) : ConfigDict(brix::Map(entries)) {}
    // The entries of `dct` with `source` (a new empty map when null).
    explicit ConfigDict(brix::Map dct, std::shared_ptr<CfgSrcDict> source = nullptr);
    // The entries of `dct` with `source`, or `dct`'s own source map (shared)
    // when `source` is null.
    ConfigDict(const ConfigDict& dct, std::shared_ptr<CfgSrcDict> source);
    ConfigDict(const ConfigDict&) = default;
    ConfigDict(ConfigDict&&) = default;
    ConfigDict& operator=(const ConfigDict&) = default;
    ConfigDict& operator=(ConfigDict&&) = default;

    // Where every scalar leaf came from; never null. Replaceable.
    std::shared_ptr<CfgSrcDict> source;

    const brix::Map& map() const { return tree_.as_map(); }
    brix::Map& map() { return tree_.as_map(); }
    // The tree as a value (a mapping), for walking.
    const brix::Value& value() const { return tree_; }
    // The tree as it may travel inside other trees: a confidential mapping
    // when this one is confidential.
    brix::Value to_value() const;

    std::size_t size() const { return map().size(); }
    bool empty() const { return map().empty(); }
    bool contains(const brix::Value& key) const { return map().contains(key); }
    const brix::Value* find(const brix::Value& key) const { return map().find(key); }
    const brix::Value& at(const brix::Value& key) const { return map().at(key); }
    void set(brix::Value key, brix::Value value) { map().set(std::move(key), std::move(value)); }
    brix::Value& operator[](const brix::Value& key) { return map()[key]; }
    bool erase(const brix::Value& key) { return map().erase(key); }
    auto begin() const { return map().begin(); }
    auto end() const { return map().end(); }

    bool is_confidential() const { return confidential_; }
    // The text and debug forms of the mapping; "{********}" when confidential.
    std::string str() const;
    std::string repr() const;

    // Equal entries; the source maps do not count.
    bool operator==(const ConfigDict& other) const { return tree_ == other.tree_; }

  protected:
    bool confidential_ = false;

  private:
    friend class UpdateConfig;
    brix::Value tree_;
};

// A configuration mapping that is secret as a whole: every rendering of it
// is "{********}", and inside other trees it travels as a confidential
// mapping. Its entries are reached through the mapping operations only.
class ConfidentialConfigDict : public ConfigDict {
  public:
    ConfidentialConfigDict() { confidential_ = true; }
    explicit ConfidentialConfigDict(brix::Map dct, std::shared_ptr<CfgSrcDict> source = nullptr)
        : ConfigDict(std::move(dct), std::move(source)) {
        confidential_ = true;
    }
    // What is shown in its place: a mask whose text and debug forms are
    // both "{********}" (a confidential mapping that holds nothing).
    brix::Value hide() const {
        return brix::Value::confidential(brix::Map{}, brix::Confidential::Kind::Mapping);
    }
};

}  // namespace brix::app
