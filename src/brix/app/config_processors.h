// The visitors of the configuration layer, all driven by process_dict:
// placeholder substitution, building, removing and checking source maps,
// pruning to a branch, merging, and source comments for YAML output.
//
// Each walk uses a new visitor; visitors keep state only for one walk.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "brix/app/process_dict.h"
#include "brix/app/types.h"
#include "brix/errors/error.h"
#include "brix/text/placeholders.h"
#include "brix/value/value.h"
#include "brix/yaml/node_path.h"

namespace brix::app {

// ---- Placeholders ----------------------------------------------------------------

// "$NAME" and "${NAME}" placeholders (see brix/text/placeholders.h).
using brix::text::PlaceholderSyntaxError;
using brix::text::substitute_placeholders;

// Names and their values; a null value counts as no value.
using Substitutions = brix::Map;

// Answers the lookup of a name during substitution, logging each answer at
// debug level on "Brix.App.config_processors".
class Substitutor {
  public:
    // `context`: text put in front of the log messages (none: empty);
    // `fallback`: used for names without a value (none: such names fail).
    explicit Substitutor(Substitutions substitutions, std::function<std::string()> context = {},
                         std::optional<brix::Value> fallback = std::nullopt);

    // The value for `name`; throws KeyError carrying the name when there is
    // none and no fallback. Sets `substituted`.
    brix::Value lookup(const std::string& name);
    // `text` with its placeholders replaced by the text forms of the values
    // (the real text of a confidential value, which sets `used_confidential`).
    std::string substitute(std::string_view text);

    bool substituted = false;
    bool used_confidential = false;

  private:
    Substitutions substitutions_;
    std::function<std::string()> context_;
    std::optional<brix::Value> fallback_;
};

// Decides for a leaf (its path and value) whether it takes substitutions.
using PathPredicate = std::function<bool(const CfgPath&, const brix::Value&)>;

namespace detail {

// The context of a substitution: "In " and the path of the value being
// processed, or nothing before the first value.
class PathCtx {
  public:
    void set_path(const CfgPath& path) { path_ = path; }
    std::string str() const;

  private:
    std::optional<CfgPath> path_;
};

}  // namespace detail

// Substitutes the placeholders of the text leaves that `predicate` accepts
// (none when it is empty), confidential texts included; everything else is
// rebuilt unchanged. A text that was confidential or took a confidential
// value is confidential after.
class TextValueProcessor : public DictProcessor {
  public:
    TextValueProcessor(Substitutions substitutions, PathPredicate predicate);
    brix::Value process_scalar(const CfgPath& path, const brix::Value& value) override;

  private:
    std::shared_ptr<detail::PathCtx> context_;
    Substitutor substitutor_;
    PathPredicate predicate_;
};

// ---- Source maps -------------------------------------------------------------------

// Builds a new source map with the entry of `sources` for the path of every
// scalar leaf; a leaf without one throws KeyError carrying the path.
class SetConfigSource : public InspectingProcessor {
  public:
    explicit SetConfigSource(const CfgSrcLookup& sources)
        : sources_(sources), result_(std::make_shared<CfgSrcDict>()) {}
    brix::Value process_scalar(const CfgPath& path, const brix::Value& value) override;
    std::shared_ptr<CfgSrcDict> result() const { return result_; }

  private:
    const CfgSrcLookup& sources_;
    std::shared_ptr<CfgSrcDict> result_;
};

// Removes from `sources` the entries of the scalar leaves of the walked
// node, taking the node to lie at `start`.
class RemoveConfigSource : public InspectingProcessor {
  public:
    RemoveConfigSource(CfgSrcDict& sources, CfgPath start)
        : sources_(sources), path_(std::move(start)) {}
    void push_path(const brix::Value& item) override { path_.push_back(item); }
    void pop_path() override { path_.pop_back(); }
    brix::Value process_scalar(const CfgPath& path, const brix::Value& value) override;

  private:
    CfgSrcDict& sources_;
    CfgPath path_;
};

// Removes from `sources` the entries of all scalar leaves of `node`, taking
// it to lie at `path`; a scalar or missing node (nullptr) removes the entry
// of `path` itself. Missing entries are no error.
void remove_config_source(CfgSrcDict& sources, const CfgPath& path, const brix::Value* node);

// A source map that does not fit its tree. `entries` are the offending paths.
class BadConfigSourceError : public brix::ValueError {
  public:
    const std::vector<CfgPath>& entries() const { return entries_; }
    std::string type_name() const override { return "BadConfigSourceError"; }

  protected:
    BadConfigSourceError(std::string_view prefix, std::string_view kind,
                         std::vector<CfgPath> entries);

  private:
    std::vector<CfgPath> entries_;
};

// "Missing source info entry ('a.b') in configuration source dictionary"
class MissingConfigSourceError : public BadConfigSourceError {
  public:
    explicit MissingConfigSourceError(std::vector<CfgPath> entries)
        : BadConfigSourceError("", "missing", std::move(entries)) {}
    std::string type_name() const override { return "MissingConfigSourceError"; }
};

// "Found 3 redundant source info entries ('x[0]' and 2 more) in configuration source dictionary"
class RedundantConfigSourceError : public BadConfigSourceError {
  public:
    explicit RedundantConfigSourceError(std::vector<CfgPath> entries)
        : BadConfigSourceError("found ", "redundant", std::move(entries)) {}
    std::string type_name() const override { return "RedundantConfigSourceError"; }
};

// Checks that `cfg.source` has an entry for every scalar leaf and no other:
// when the walk reaches the root mapping it throws MissingConfigSourceError
// for leaves without entry (in walk order) or, when there are none,
// RedundantConfigSourceError for entries that are not leaves (in the map's
// order). A root that is not a mapping is not checked. With `leaf_sources`,
// the source of every leaf is put there in walk order as well; with
// `leaf_positions`, where its entry lies in the map (CfgSrcDict::position_of).
class CheckSource : public InspectingProcessor {
  public:
    explicit CheckSource(const ConfigDict& cfg,
                         std::vector<ConfigSourcePtr>* leaf_sources = nullptr,
                         std::vector<std::size_t>* leaf_positions = nullptr)
        : sources_(*cfg.source), leaf_sources_(leaf_sources), leaf_positions_(leaf_positions) {}
    CheckSource(const ConfigDict&&, std::vector<ConfigSourcePtr>* = nullptr,
                std::vector<std::size_t>* = nullptr) = delete;
    brix::Value process_scalar(const CfgPath& path, const brix::Value& value) override;
    brix::Value process_dict(const CfgPath& path, const brix::Value& value,
                             std::vector<ProcessedItem> items) override;

  private:
    const CfgSrcDict& sources_;
    std::vector<ConfigSourcePtr>* leaf_sources_;
    std::vector<std::size_t>* leaf_positions_;
    // Where the next leaf's entry lies when the map follows the walk's
    // order, as a map built by a walk does: tried before a hashed lookup.
    std::size_t next_position_ = 0;
    std::size_t leaves_with_entry_ = 0;
    std::vector<CfgPath> missing_;
};

// ---- Slicing and merging -----------------------------------------------------------

// Prunes the walked tree to the branch at `path`: ancestors stay with only
// the entries on the way down, the branch stays whole, the rest goes. Paths
// are not re-rooted; `result_source()` holds the entries of `cfg.source` on
// or below `path`.
class ConfigSlice : public DictProcessor {
  public:
    ConfigSlice(const ConfigDict& cfg, CfgPath path) : cfg_(cfg), path_(std::move(path)) {}
    ConfigSlice(const ConfigDict&&, CfgPath) = delete;  // keeps a reference
    brix::Value process_scalar(const CfgPath& path, const brix::Value& value) override;
    brix::Value process_dict(const CfgPath& path, const brix::Value& value,
                             std::vector<ProcessedItem> items) override;
    std::optional<ProcessedItem> process_item(const CfgPath& path, const brix::Value& key_or_index,
                                              brix::Value value) override;
    std::shared_ptr<CfgSrcDict> result_source() const { return result_source_; }

  private:
    const ConfigDict& cfg_;
    CfgPath path_;
    std::shared_ptr<CfgSrcDict> result_source_;
};

// Merges the walked right tree into `lhs` in place, source entries
// included. Per entry of the right tree:
//   right scalar     -> replaces the left value (a left container's leaves
//                       lose their sources); the entry takes the right source,
//                       except that with `keep_source_if_same` an equal left
//                       scalar and its source stay;
//   right container  -> a left mapping under a right mapping is merged into;
//                       any other left value is replaced by a copy of the
//                       right container (so a right sequence replaces the
//                       left one), whose leaves take the right sources.
// Mappings keep their key order; new keys are appended. A merged mapping is
// confidential when either side is, the root included (`lhs` becomes
// confidential when `rhs` is). `rhs` must be fully sourced;
// `rhs_leaf_sources`, when given, are its leaves' sources in walk order (as
// CheckSource collects them), which spares looking each one up.
//
// Given `rhs` to take apart (it alone holding its source map) with the
// positions of its leaves' entries in walk order (from CheckSource), the
// merge moves rather than copies: a right container that replaces the left
// value moves over whole, and so do the paths of its leaves' entries. What
// is left of `rhs` is to be cleared.
class UpdateConfig : public InspectingProcessor {
  public:
    UpdateConfig(ConfigDict& lhs, const ConfigDict& rhs, bool keep_source_if_same,
                 const std::vector<ConfigSourcePtr>* rhs_leaf_sources = nullptr);
    UpdateConfig(ConfigDict&, const ConfigDict&&, bool,
                 const std::vector<ConfigSourcePtr>* = nullptr) = delete;  // keeps a reference
    UpdateConfig(ConfigDict& lhs, ConfigDict& rhs_taken, bool keep_source_if_same,
                 const std::vector<std::size_t>& rhs_leaf_positions);
    UpdateConfig(ConfigDict&, ConfigDict&, bool,
                 const std::vector<std::size_t>&&) = delete;  // keeps a reference
    void push_path(const brix::Value& item) override;
    void pop_path() override;

  private:
    struct KeyIndex;
    struct LeftFrame {
        brix::Value* node;
        bool confidential;                // wrapped again as a confidential mapping when left
        std::shared_ptr<KeyIndex> index;  // positions of the keys of a large mapping
        // A right container that replaced the left value was copied whole:
        // below it, the walk only records sources (`node` is null).
        bool copied = false;
    };
    struct RightFrame {
        const brix::Value* node;
        std::size_t next;  // the walk visits the entries in order
    };
    brix::Value* find_left(LeftFrame& frame, const brix::Value& key);
    // Stores `value` for `item` in the top left node in place of `existing`
    // (nullptr: a new entry); returns where it went.
    brix::Value* store(const brix::Value& item, brix::Value value, brix::Value* existing);

    // Gives the left map the source of the right leaf at `path`, the next
    // one in walk order.
    void take_right_source(const CfgPath& path);

    CfgSrcDict& lhs_sources_;
    const CfgSrcDict& rhs_sources_;
    const std::vector<ConfigSourcePtr>* rhs_leaf_sources_ = nullptr;
    // Set when the right tree is taken apart (see above).
    CfgSrcDict* rhs_taken_sources_ = nullptr;
    const std::vector<std::size_t>* rhs_leaf_positions_ = nullptr;
    std::size_t next_leaf_ = 0;
    bool keep_source_if_same_;
    std::vector<LeftFrame> left_;
    std::vector<RightFrame> right_;
    std::vector<std::size_t> hashes_{PATH_HASH_SEED};  // of the walk's path and its ancestors
    bool container_on_stack_top_ = false;
};

// ---- Source comments ---------------------------------------------------------------

// The end-of-line comment of each commented node, by path.
using SourceComments = std::unordered_map<CfgPath, std::string, CfgPathHash>;

// Collects, for every mapping entry and sequence element whose value is a
// scalar with a source set, the source's text form as its comment.
class AddSourceComments : public InspectingProcessor {
  public:
    // `sources` may be null (no comments).
    explicit AddSourceComments(const CfgSrcDict* sources) : sources_(sources) {}
    brix::Value process_scalar(const CfgPath& path, const brix::Value& value) override;
    SourceComments take_comments() { return std::move(comments_); }

  private:
    const CfgSrcDict* sources_;
    SourceComments comments_;
};

}  // namespace brix::app
