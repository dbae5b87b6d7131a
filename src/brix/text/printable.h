// Text from outside (file names from an archive or a manifest) made safe to
// show on a terminal or write into a log record.
#pragma once

#include <string>
#include <string_view>

namespace brix::text {

// `text` with everything that a terminal would act on instead of showing
// written as a visible escape: line breaks and tabs as "\n", "\r", "\t",
// other C0 controls and DEL as "\x1b" and the like, C1 controls (U+0080 to
// U+009F) as "\u009b" and the like, and bytes that are not part of valid
// UTF-8 as "\xff" and the like. Everything else, backslashes included, is
// unchanged, so a plain name reads as it is.
std::string printable(std::string_view text);

}  // namespace brix::text
