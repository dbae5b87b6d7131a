#include "brix/app/config.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

#include "brix/app/app_dirs.h"
#include "brix/errors/error.h"
#include "brix/errors/user_error.h"
#include "brix/logging/adapter.h"
#include "brix/logging/handler.h"
#include "brix/os/file.h"
#include "brix/os/file_trust.h"
#include "brix/text/colored.h"
#include "brix/text/indent.h"
#include "brix/textfile/exe_filename.h"
#include "brix/textfile/operation_context.h"
#include "brix/textfile/parse_user_yaml.h"
#include "brix/textfile/read_user_text_file.h"
#include "brix/value/hide_confidential.h"
#include "brix/yaml/style_yaml.h"
#include "qv/diagnostics.h"

namespace brix::app {
namespace {

namespace fs = std::filesystem;
using brix::Value;

const brix::logging::CallableMsgLoggerAdapter& logger() {
    static const auto log = brix::logging::get_logger("Brix.App.config");
    return log;
}

// A tree with new entries and `source`, of the same kind (confidential or
// not) as `original`.
ConfigDict like(const ConfigDict& original, Value tree, std::shared_ptr<CfgSrcDict> source) {
    brix::Map entries = tree.is_map() ? std::move(tree.as_map()) : brix::Map{};
    if (original.is_confidential()) return ConfidentialConfigDict(std::move(entries), source);
    return ConfigDict(std::move(entries), std::move(source));
}

ConfigDict with_sources(brix::Map dct, const CfgSrcLookup& sources) {
    Value tree(std::move(dct));
    SetConfigSource setter(sources);
    process_dict(setter, tree);
    return ConfigDict(std::move(tree.as_map()), setter.result());
}

bool names_regular_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Why `path` may not be the user's own; a file that cannot be looked at is
// not trusted either.
std::optional<std::string> reason_to_distrust_file(const fs::path& path) {
    try {
        return brix::os::reason_to_distrust(path);
    } catch (const std::exception& error) {
        return error.what();
    }
}

// Whether `path` leads to none of the files in `ignored`, which it is added to.
bool first_time_ignored(const fs::path& path, std::vector<brix::os::FileIdentity>& ignored) {
    try {
        const auto status = brix::os::try_file_status(path);
        if (!status) return true;
        if (std::find(ignored.begin(), ignored.end(), status->identity) != ignored.end())
            return false;
        ignored.push_back(status->identity);
    } catch (const std::exception&) {
        // Not known to be one already told about.
    }
    return true;
}

// ":LINE:COL", both from 1.
std::string location_text(const brix::yaml::Mark& mark) {
    constexpr std::size_t DIGITS = std::numeric_limits<std::size_t>::digits10 + 1;
    char text[2 * (DIGITS + 1)];
    text[0] = ':';
    char* out = std::to_chars(text + 1, text + 1 + DIGITS, mark.line + std::size_t{1}).ptr;
    *out++ = ':';
    out = std::to_chars(out, out + DIGITS, mark.column + std::size_t{1}).ptr;
    return std::string(text, out);
}

// `file` at `mark`: as two numbers, which every position short of 2^32
// lines or columns fits.
FileConfigSource located_at(const FileConfigSource& file, const brix::yaml::Mark& mark) {
    constexpr std::size_t LIMIT = std::numeric_limits<std::uint32_t>::max();
    if (mark.line >= LIMIT || mark.column >= LIMIT) return file.with_location(location_text(mark));
    return file.at_position(static_cast<std::uint32_t>(mark.line + 1),
                            static_cast<std::uint32_t>(mark.column + 1));
}

// Gives every scalar leaf of a tree just read the source of its place in
// the file. The reader lists the leaves' marks in document order, which is
// the order of this walk (mappings keep their keys' order), so leaves and
// marks pair by their order.
class LeafSources {
  public:
    using LeafMarks = std::vector<std::pair<brix::yaml::NodePath, brix::yaml::Mark>>;
    LeafSources(const FileConfigSource& file, const LeafMarks& marks, CfgSrcDict& sources)
        : file_(file), marks_(marks), sources_(sources) {
        // One block holds the sources of all leaves; each leaf's pointer
        // shares the block's ownership, which spares an allocation per leaf.
        // It never grows, so the pointers into it stay valid.
        located_->reserve(marks.size());
        sources.reserve(marks.size());
    }

    void walk(const Value& root) {
        walk(root, PATH_HASH_SEED, PATH_HASH_SEED);
        if (located_->size() != marks_.size())
            throw brix::AssertionError(std::to_string(marks_.size() - located_->size()) +
                                       " recorded positions belong to no configuration value");
    }

  private:
    // The reader's trees are bounded in depth, so this recursion is too.
    // `hash` is the path's, `parent_hash` its parent's.
    void walk(const Value& node, std::size_t hash, std::size_t parent_hash) {
        if (node.is_map()) {
            for (const brix::MapEntry& entry : node.as_map()) {
                path_.push_back(entry.key);
                walk(entry.value, extend_path_hash(hash, entry.key), hash);
                path_.pop_back();
            }
        } else if (node.is_list()) {
            const brix::List& items = node.as_list();
            for (std::size_t i = 0; i < items.size(); ++i) {
                path_.emplace_back(i);
                walk(items[i], extend_path_hash(hash, path_.back()), hash);
                path_.pop_back();
            }
        } else {
            leaf(hash, parent_hash);
        }
    }

    void leaf(std::size_t hash, std::size_t parent_hash) {
        const std::size_t next = located_->size();
        if (next >= marks_.size())
            throw brix::AssertionError("no position recorded for the configuration value at " +
                                       brix::quote_text(format_path(path_)));
        located_->push_back(located_at(file_, marks_[next].second));
        sources_.set(path_, ConfigSourcePtr(located_, &located_->back()), hash, parent_hash);
    }

    const FileConfigSource& file_;
    const LeafMarks& marks_;
    CfgSrcDict& sources_;
    std::shared_ptr<std::vector<FileConfigSource>> located_ =
        std::make_shared<std::vector<FileConfigSource>>();
    CfgPath path_;
};

// What a document holds at its top level, in YAML's words.
std::string yaml_kind(const Value& value) {
    switch (value.type()) {
        case Value::Type::List:
            return "a sequence";
        case Value::Type::Bool:
            return "a boolean";
        case Value::Type::Int:
        case Value::Type::Real:
            return "a number";
        default:
            return "a text";
    }
}

}  // namespace

SearchOrder default_config_file_search_order(const std::string& name,
                                             std::optional<std::string> app_name,
                                             std::optional<std::string> app_author,
                                             std::optional<std::string> app_version) {
    const std::string app = app_name ? *app_name : brix::textfile::default_app_name();
    const AppDirsId id{app, app_author.value_or(""), std::move(app_version)};
    const fs::path home = home_dir();
    fs::path exe_dir = brix::textfile::exe_filename().parent_path();
    if (exe_dir.empty()) exe_dir = ".";
    return {
        {"site config directory", site_config_dir(id), name},
        {"hidden subdirectory of home directory", home / text_path("." + app), name},
        {"home directory", home, "." + name},
        {"user config directory", user_config_dir(id), name},
        {"application executable directory", exe_dir, name, true},
        {"current working directory", fs::current_path(), name, true},
    };
}

std::vector<fs::path> find_config_files(const SearchOrder& search_order, std::string_view kind) {
    std::vector<fs::path> found;
    // A program started by its bare name has the working directory for its
    // own: one file ignored is told about once.
    std::vector<brix::os::FileIdentity> ignored;
    for (const auto& location : search_order) {
        const fs::path path = location.directory / text_path(location.file_name);
        logger().debug("Checking %s (%s) for file %s", location.label, path.parent_path(),
                       path.filename());
        if (!names_regular_file(path)) {
            logger().debug("%s not found", path);
            continue;
        }
        if (location.open_to_others) {
            if (const auto reason = reason_to_distrust_file(path)) {
                const std::string warning =
                    "Ignoring " + std::string(kind) + " " + path_text(path) + ": " + *reason;
                logger().debug("%s", warning);
                if (first_time_ignored(path, ignored))
                    brix::logging::report_logging_problem(warning);
                continue;
            }
        }
        logger().debug("Found file %s", path);
        found.push_back(path);
    }
    return found;
}

ConfigDict read_config_file(const fs::path& config_file) {
    const std::string text = brix::textfile::operation_context("reading configuration file", [&] {
        return brix::textfile::read_user_text_file(config_file);
    });
    return brix::textfile::operation_context("parsing configuration YAML",
                                             [&] { return parse_config_yaml(text, config_file); });
}

ConfigDict parse_config_yaml(std::string_view config_yaml, const fs::path& filename) {
    const FileConfigSource file(filename);
    brix::yaml::ParsedYaml parsed =
        brix::textfile::parse_user_yaml(config_yaml, file.path(), brix::yaml::LeafPaths::Omitted);
    if (parsed.root.is_null()) return ConfigDict();
    if (!parsed.root.is_map())
        throw brix::UserValueError("the top level of a configuration must be a mapping, not " +
                                   yaml_kind(parsed.root));

    auto sources = std::make_shared<CfgSrcDict>();
    LeafSources(file, parsed.leaf_marks, *sources).walk(parsed.root);
    return ConfigDict(std::move(parsed.root.as_map()), std::move(sources));
}

ConfigDict set_config_source(brix::Map dct, ConfigSourcePtr src) {
    return with_sources(std::move(dct), detail::SourceDict(std::move(src)));
}

ConfigDict set_config_source(brix::Map dct, const CfgSrcDict& src) {
    for (const auto& [path, source] : src.entries()) {
        for (const Value& item : path) {
            if (!item.is_text() && !item.is_int() && !item.is_null())
                throw brix::AssertionError("configuration source path " +
                                           Value(brix::List(path.begin(), path.end())).repr() +
                                           " holds " + item.repr() +
                                           ", not a text, whole number or None");
        }
    }
    return with_sources(std::move(dct), src);
}

ConfigDict config_slice(const ConfigDict& cfg, const Value& key, std::source_location where) {
    if (key.is_text() && key.as_text().find('.') != std::string::npos) {
        qv::warn(logger(),
                 "'.' in configuration path item. Use tuple as 'path' argument to suppress this "
                 "warning.",
                 where);
    }
    return config_slice(cfg, CfgPath{key});
}

ConfigDict config_slice(const ConfigDict& cfg, const CfgPath& path) {
    ensure_full_config_source(cfg);
    const Value* node = &cfg.value();
    for (std::size_t i = 0; i < path.size(); ++i) {
        const CfgPath reached(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(i + 1));
        // How a slice would number the one element it keeps is not settled.
        if (node_type(*node) == NodeType::Sequence)
            throw brix::ValueError("Configuration path " + brix::quote_text(format_path(reached)) +
                                   " passes through a sequence: slices follow mappings only");
        node =
            node_type(*node) == NodeType::Mapping ? mapping_entries(*node).find(path[i]) : nullptr;
        if (node == nullptr) {
            throw KeyError(
                "Missing " + brix::quote_text(format_path(reached)) + " in configuration",
                brix::List(reached.begin(), reached.end()));
        }
    }
    ConfigSlice slice(cfg, path);
    Value tree = process_dict(slice, cfg.value());
    return like(cfg, std::move(tree), slice.result_source());
}

void ensure_full_config_source(const ConfigDict& dct) {
    CheckSource check(dct);
    process_dict(check, dct.value());
}

namespace {

// Checks `dct` like ensure_full_config_source and gives its leaves' sources
// in walk order, which lets a merge take them without looking them up.
std::vector<ConfigSourcePtr> checked_leaf_sources(const ConfigDict& dct) {
    std::vector<ConfigSourcePtr> sources;
    sources.reserve(dct.source->size());
    CheckSource check(dct, &sources);
    process_dict(check, dct.value());
    return sources;
}

// The same, giving where the leaves' entries lie in the source map.
std::vector<std::size_t> checked_leaf_positions(const ConfigDict& dct) {
    std::vector<std::size_t> positions;
    positions.reserve(dct.source->size());
    CheckSource check(dct, nullptr, &positions);
    process_dict(check, dct.value());
    return positions;
}

// Whether the merge may take `rhs` apart: nothing else sees its source map
// or its tree.
bool may_take_apart(const ConfigDict& lhs, const ConfigDict& rhs) {
    return &lhs != &rhs && rhs.source && rhs.source.use_count() == 1;
}

// Merges `rhs` (checked already, its leaves' entries at `positions`) into
// `lhs`, taking it apart, and leaves it empty whatever happens.
void merge_taking_apart(ConfigDict& lhs, ConfigDict& rhs, bool keep_source_if_same,
                        const std::vector<std::size_t>& positions) {
    struct Emptied {
        ConfigDict& dict;
        ~Emptied() {
            dict.map() = brix::Map{};
            dict.source->clear();
        }
    } emptied{rhs};
    UpdateConfig update(lhs, rhs, keep_source_if_same, positions);
    process_dict(update, rhs.value());
}

}  // namespace

void update_config(ConfigDict& lhs_dict, const ConfigDict& rhs_dict, bool keep_source_if_same) {
    ensure_full_config_source(lhs_dict);
    const std::vector<ConfigSourcePtr> rhs_sources = checked_leaf_sources(rhs_dict);
    // The right sources are taken from `rhs_sources`, never from the map
    // being changed, so trees sharing one source map merge safely; a tree
    // merged into itself is walked as a copy, as it would read what it writes.
    const std::optional<ConfigDict> self_copy =
        &lhs_dict == &rhs_dict ? std::optional<ConfigDict>(rhs_dict) : std::nullopt;
    const ConfigDict& rhs = self_copy ? *self_copy : rhs_dict;
    UpdateConfig update(lhs_dict, rhs, keep_source_if_same, &rhs_sources);
    process_dict(update, rhs.value());
}

void update_config(ConfigDict& lhs_dict, ConfigDict&& rhs_dict, bool keep_source_if_same) {
    if (!may_take_apart(lhs_dict, rhs_dict))
        return update_config(lhs_dict, std::as_const(rhs_dict), keep_source_if_same);
    ensure_full_config_source(lhs_dict);
    const std::vector<std::size_t> rhs_positions = checked_leaf_positions(rhs_dict);
    merge_taking_apart(lhs_dict, rhs_dict, keep_source_if_same, rhs_positions);
}

ConfigDict merge_configs(const ConfigDict& lhs_dict, const ConfigDict& rhs_dict,
                         bool keep_source_if_same) {
    const std::vector<ConfigSourcePtr> lhs_sources = checked_leaf_sources(lhs_dict);
    const std::vector<ConfigSourcePtr> rhs_sources = checked_leaf_sources(rhs_dict);
    ConfigDict merged;
    merged.source->reserve(lhs_sources.size() + rhs_sources.size());
    {
        UpdateConfig update(merged, lhs_dict, false, &lhs_sources);
        process_dict(update, lhs_dict.value());
    }
    UpdateConfig update(merged, rhs_dict, keep_source_if_same, &rhs_sources);
    process_dict(update, rhs_dict.value());
    return merged;
}

ConfigDict merge_configs(const ConfigDict& lhs_dict, ConfigDict&& rhs_dict,
                         bool keep_source_if_same) {
    if (!may_take_apart(lhs_dict, rhs_dict))
        return merge_configs(lhs_dict, std::as_const(rhs_dict), keep_source_if_same);
    const std::vector<ConfigSourcePtr> lhs_sources = checked_leaf_sources(lhs_dict);
    const std::vector<std::size_t> rhs_positions = checked_leaf_positions(rhs_dict);
    ConfigDict merged;
    merged.source->reserve(lhs_sources.size() + rhs_positions.size());
    {
        UpdateConfig update(merged, lhs_dict, false, &lhs_sources);
        process_dict(update, lhs_dict.value());
    }
    merge_taking_apart(merged, rhs_dict, keep_source_if_same, rhs_positions);
    return merged;
}

ConfigDict get_config(const SearchOrder& search_order) {
    ConfigDict config;
    for (const fs::path& file : find_config_files(search_order)) {
        logger().debug("Reading config from %s", file);
        ConfigDict read = brix::textfile::operation_context(
            "reading config file " + path_text(file), [&] { return read_config_file(file); });
        update_config(config, std::move(read));
    }
    return config;
}

ConfigDict resolve_config_values(const ConfigDict& cfg_dict, const Substitutions& substitutions,
                                 const PathPredicate& path_predicate) {
    TextValueProcessor processor(substitutions, path_predicate);
    return like(cfg_dict, process_dict(processor, cfg_dict.value()), cfg_dict.source);
}

ConfigDict hide_confidential_values(const ConfigDict& cfg) {
    // A secret root shows as "{********}" as a whole: it keeps no entries.
    if (cfg.is_confidential()) return ConfidentialConfigDict(brix::Map{}, cfg.source);
    return ConfigDict(brix::hide_confidential(cfg.value()).as_map(), cfg.source);
}

brix::yaml::CommentLookup CommentedConfig::lookup() const {
    return [comments = comments](const brix::yaml::NodePath& path) -> std::optional<std::string> {
        if (!comments) return std::nullopt;
        const auto it = comments->find(path);
        if (it == comments->end()) return std::nullopt;
        return it->second;
    };
}

CommentedConfig add_source_comments(const ConfigDict& cfg) {
    AddSourceComments collector(cfg.source.get());
    process_dict(collector, cfg.value());
    return {cfg.to_value(), std::make_shared<const SourceComments>(collector.take_comments())};
}

std::string format_config(const ConfigDict& cfg, const brix::yaml::YamlFormatterOptions& options) {
    const CommentedConfig commented = add_source_comments(hide_confidential_values(cfg));
    return brix::yaml::dump_yaml_text(commented.tree, options, commented.lookup());
}

void log_config(const LogFunction& log, std::string_view fmt, const ConfigDict& cfg) {
    log(fmt, brix::text::indent(brix::yaml::style_yaml(format_config(cfg)), "    "));
}

std::string format_config_file(const fs::path& filename) {
    const std::string shown = path_text(filename);
    if (names_regular_file(filename)) return "    " + brix::text::white(shown);
    return "    " + brix::text::dark_gray(shown) + " " + brix::text::gray("not found");
}

}  // namespace brix::app
