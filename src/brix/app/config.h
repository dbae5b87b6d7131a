// The front of the configuration layer: finding configuration files in the
// standard places, reading them into trees whose every leaf remembers the
// file, line and column it came from, merging such trees, substituting
// placeholders, and showing a tree as YAML with each leaf's source as a
// comment and secrets masked.
//
// Debug and warning messages go to the logger "Brix.App.config".
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "brix/app/config_processors.h"
#include "brix/app/types.h"
#include "brix/value/value.h"
#include "brix/yaml/yaml_formatter.h"

namespace brix::app {

// One place to look for a configuration file.
struct SearchLocation {
    std::string label;
    std::filesystem::path directory;
    std::string file_name;
    // A place where someone else may have put the file (the working
    // directory, the program's folder): a file there is used only when it
    // and its folder are the user's own (see brix/os/file_trust.h).
    bool open_to_others = false;
};

// Places in order of priority, lowest first: a file found later overrides
// one found earlier.
using SearchOrder = std::vector<SearchLocation>;

// The six standard places for the file `name`, lowest priority first:
//   "site config directory"                  machine-wide config dir / name
//   "hidden subdirectory of home directory"  home / ("." + app_name) / name
//   "home directory"                         home / ("." + name)
//   "user config directory"                  per-user config dir / name
//   "application executable directory"       directory of the invocation path / name
//   "current working directory"              working directory / name
// The last two are open to others. The home and per-user places are the
// user's own, and the machine-wide one the administrator's: who can put a
// file there can change the user's shell start-up files as well.
// `app_name` defaults to the program's name, `app_author` to none.
SearchOrder default_config_file_search_order(const std::string& name,
                                             std::optional<std::string> app_name = std::nullopt,
                                             std::optional<std::string> app_author = std::nullopt,
                                             std::optional<std::string> app_version = std::nullopt);

// The listed files that exist as regular files, in search order (a caller
// that wants one takes the last). A file in a place open to others that is
// not the user's own is left out, with the warning "Ignoring {kind} {path}:
// {reason}" on standard error. Each check is logged at debug level.
std::vector<std::filesystem::path> find_config_files(const SearchOrder& search_order,
                                                     std::string_view kind = "configuration file");

// Reads and decodes `config_file` (any encoding the user text reader
// recognises) and parses it with parse_config_yaml. Failures are user
// errors "while reading configuration file" or "while parsing
// configuration YAML" with the cause below.
ConfigDict read_config_file(const std::filesystem::path& config_file);

// The tree of a YAML document whose top level is a mapping (an empty
// document gives an empty tree); every leaf's source is `filename` with the
// location ":LINE:COL" of its value, both from 1. Throws
// brix::UserValueError for bad YAML or another top level.
ConfigDict parse_config_yaml(std::string_view config_yaml, const std::filesystem::path& filename);

// A new tree with the entries of `dct` and a new source map with an entry
// for every scalar leaf: `src` for all of them (null: no source).
ConfigDict set_config_source(brix::Map dct, ConfigSourcePtr src);
// ... or each leaf's entry in `src` (a leaf without one throws KeyError;
// entries for other paths are dropped). Path items must be texts, whole
// numbers or null (brix::AssertionError otherwise).
ConfigDict set_config_source(brix::Map dct, const CfgSrcDict& src);

// The branch of `cfg` at `path` with its ancestors (holding only the
// entries on the way), not re-rooted, with the sources on or below `path`.
// Throws KeyError "Missing 'a.b' in configuration" at the first missing key,
// brix::ValueError for a path through a sequence, and BadConfigSourceError
// when `cfg` is not fully sourced.
ConfigDict config_slice(const ConfigDict& cfg, const CfgPath& path);
// The same for a one-key path. A text key with "." in it is not split; a
// warning, logged and shown on standard error as a user warning about the
// code at `where` (the caller), says to pass a path instead.
ConfigDict config_slice(const ConfigDict& cfg, const brix::Value& key,
                        std::source_location where = std::source_location::current());

// Throws BadConfigSourceError unless `dct.source` has an entry for every
// scalar leaf of `dct` and no other.
void ensure_full_config_source(const ConfigDict& dct);

// Merges `rhs_dict` into `lhs_dict` in place (see UpdateConfig for the
// rules); both must be fully sourced, else BadConfigSourceError before
// anything changes.
void update_config(ConfigDict& lhs_dict, const ConfigDict& rhs_dict,
                   bool keep_source_if_same = false);
// The same with a right tree that is not needed afterwards: it is taken
// apart rather than copied (when it alone holds its source map) and left
// empty.
void update_config(ConfigDict& lhs_dict, ConfigDict&& rhs_dict, bool keep_source_if_same = false);

// A new tree: `lhs_dict` with `rhs_dict` merged into it; inputs unchanged.
ConfigDict merge_configs(const ConfigDict& lhs_dict, const ConfigDict& rhs_dict,
                         bool keep_source_if_same = false);
// The same, taking `rhs_dict` apart as update_config does.
ConfigDict merge_configs(const ConfigDict& lhs_dict, ConfigDict&& rhs_dict,
                         bool keep_source_if_same = false);

// All files found, read and merged in search order; empty when none exists.
ConfigDict get_config(const SearchOrder& search_order);

// A copy of `cfg_dict` in which the text leaves that `path_predicate`
// accepts (none when it is empty) have their placeholders substituted from
// `substitutions` (see substitute_placeholders); same source map object.
// Throws KeyError for a name without value, PlaceholderSyntaxError for a
// malformed placeholder.
ConfigDict resolve_config_values(const ConfigDict& cfg_dict, const Substitutions& substitutions,
                                 const PathPredicate& path_predicate = {});

// A copy with every confidential value masked, with the same source map.
ConfigDict hide_confidential_values(const ConfigDict& cfg);

// A tree with the end-of-line comment of each scalar entry that has a source.
struct CommentedConfig {
    brix::Value tree;
    std::shared_ptr<const SourceComments> comments;
    // The comments as the YAML writer asks for them.
    brix::yaml::CommentLookup lookup() const;
};

// `cfg` with its sources' text forms as comments.
CommentedConfig add_source_comments(const ConfigDict& cfg);

// `cfg` as YAML text with secrets masked and the source of each leaf as a
// comment ("from FILE:LINE:COL" as a terminal hyperlink, or the source's
// words); trailing white space removed.
std::string format_config(const ConfigDict& cfg,
                          const brix::yaml::YamlFormatterOptions& options = {});

// The logging function that log_config calls with a %-format and one argument.
using LogFunction = std::function<void(std::string_view fmt, const brix::Value& arg)>;

// Logs `format_config(cfg)`, coloured by style_yaml and indented by four
// blanks, through `log` with `fmt`.
void log_config(const LogFunction& log, std::string_view fmt, const ConfigDict& cfg);

// One display line for a configuration file: four blanks and the path in
// white when it is an existing regular file, else in dark gray followed by
// "not found" in gray.
std::string format_config_file(const std::filesystem::path& filename);

}  // namespace brix::app
