/*
 * Extends the parser's option with two things. It rejects a command line that gives this option
 * together with any option it excludes. It can also swap in a second help line on advanced help
 * pages. The four path types are built here from their three flags, and format_opt turns parameter
 * names into the option spelling used in error messages.
 */
#include "brix/cmdline/option.h"

#include <algorithm>

#include "brix/cmdline/parser/context.h"
#include "brix/cmdline/parser/errors.h"
#include "brix/text/join.h"

namespace brix::cmdline {

const parser::PathType FILE(false, true, false);
const parser::PathType DIR(false, false, true);
const parser::PathType EXISTING_FILE(true, true, false);
const parser::PathType EXISTING_DIR(true, false, true);

std::string format_opt(const std::string& name) {
    std::string opt = name;
    std::replace(opt.begin(), opt.end(), '_', '-');
    return "--" + opt;
}

Option::Option(const std::vector<std::string>& decls, const OptionSettings& settings)
    : parser::Option(decls, settings),
      advanced_(settings.advanced),
      advanced_help_(settings.advanced_help),
      mutually_exclusive_(settings.mutually_exclusive) {}

void Option::handle_parse_result(parser::Context& ctx, const parser::ParsedValues& values) {
    // Only names the tokenizer saw on the command line are in `values`, so defaults or values
    // filled in later never count as a clash.
    const bool present = values.count(name()) > 0;
    const bool clash =
        std::any_of(mutually_exclusive_.begin(), mutually_exclusive_.end(),
                    [&](const std::string& other) { return values.count(other) > 0; });
    // The message names every excluded option, not just the one given. The set keeps them sorted,
    // e.g. "'--a' is mutually exclusive with '--b' and '--c'".
    if (present && clash) {
        std::vector<std::string> others;
        for (const auto& other : mutually_exclusive_)
            others.push_back("'" + format_opt(other) + "'");
        throw parser::UsageError("'" + format_opt(name()) + "' is mutually exclusive with " +
                                     text::join(", ", others, " and "),
                                 &ctx);
    }
    // The check runs before the base processing, so a clashing option is never stored.
    parser::Option::handle_parse_result(ctx, values);
}

std::optional<parser::HelpRecord> Option::help_record(const parser::Context& ctx,
                                                      bool advanced_page) const {
    // When the base returns no record, the option stays unlisted on every page.
    auto record = get_help_record(ctx);
    // An absent or empty advanced help keeps the normal line. A replacement overwrites the whole
    // second column, so the required marker is appended again by hand.
    if (record && advanced_page && advanced_help_ && !advanced_help_->empty()) {
        record->second = *advanced_help_;
        if (required()) record->second += "  [required]";
    }
    return record;
}

}  // namespace brix::cmdline
