// The one command for users: extract DEST_DIR.
#include <memory>

#include "brix/cmdline/option.h"
#include "brix/errors/user_error.h"
#include "valdex/cli/commands.h"

namespace valdex::cli {

void register_extract(brix::cmdline::GroupBase& group) {
    brix::cmdline::parser::ArgumentSettings dest_dir;
    dest_dir.type = &brix::cmdline::DIR;
    group.command(
        {.name = "extract",
         .help = "Extract Tessel binaries to DEST_DIR",
         .short_help = "Extract Tessel binaries",
         .params = {std::make_shared<brix::cmdline::parser::Argument>("dest_dir", dest_dir)}},
        [](brix::cmdline::Context&, brix::Map kwargs) -> brix::Value {
            throw brix::UserError("Extraction of binaries to " +
                                  brix::quote_text(kwargs.at("dest_dir").str()) +
                                  " is not available in this build of valdex.");
        });
}

}  // namespace valdex::cli
