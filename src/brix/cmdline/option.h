// The framework's options: the parser's options plus advanced options (only
// in advanced help), a second help text for advanced help, and options that
// must not be given together. Also the four path parameter types.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "brix/cmdline/parser/parameter.h"
#include "brix/cmdline/parser/types.h"

namespace brix::cmdline {

struct OptionSettings : parser::OptionSettings {
    bool advanced = false;                     // listed only in advanced help
    std::optional<std::string> advanced_help;  // help text in advanced help
    // Parameter names ("advanced_help") that must not be given together with this one.
    std::set<std::string> mutually_exclusive;
};

class Option : public parser::Option {
  public:
    Option(const std::vector<std::string>& decls, const OptionSettings& settings = {});

    bool advanced() const { return advanced_; }
    const std::optional<std::string>& advanced_help() const { return advanced_help_; }
    const std::set<std::string>& mutually_exclusive() const { return mutually_exclusive_; }

    // Fails with a usage error when this option and one it excludes were both
    // given on the command line; then processes the value as usual.
    void handle_parse_result(parser::Context& ctx, const parser::ParsedValues& values) override;
    // The help line, with the advanced help text on an advanced help page.
    std::optional<parser::HelpRecord> help_record(const parser::Context& ctx,
                                                  bool advanced_page) const;

  private:
    bool advanced_;
    std::optional<std::string> advanced_help_;
    std::set<std::string> mutually_exclusive_;
};

// "--" and the parameter name with "_" as "-": "advanced_help" -> "--advanced-help".
std::string format_opt(const std::string& name);

// Path types: may a path exist, be a file, be a directory.
extern const parser::PathType FILE;           // need not exist; not a directory
extern const parser::PathType DIR;            // need not exist; not a file
extern const parser::PathType EXISTING_FILE;  // must exist, as a file
extern const parser::PathType EXISTING_DIR;   // must exist, as a directory

}  // namespace brix::cmdline
