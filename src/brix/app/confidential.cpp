/*
 * Formats the brace template with the stored positional and keyword arguments, either with their
 * confidential parts hidden or with every argument revealed.
 */
#include "brix/app/confidential.h"

#include "brix/text/markup_format.h"
#include "brix/value/hide_confidential.h"

namespace brix::app {

std::string ConfidentialFormat::confidential_to_str(bool hide) const {
    if (hide) {
        return brix::text::brace_format(fmt_, brix::hide_confidential(args_).as_list(),
                                        brix::hide_confidential(kwargs_).as_map());
    }
    // The revealed branch rebuilds both containers, keeping argument order and key order.
    brix::List args;
    args.reserve(args_.size());
    for (const auto& arg : args_) args.push_back(arg.revealed());
    brix::Map kwargs;
    for (const auto& entry : kwargs_) kwargs.append_new(entry.key, entry.value.revealed());
    return brix::text::brace_format(fmt_, args, kwargs);
}

}  // namespace brix::app
