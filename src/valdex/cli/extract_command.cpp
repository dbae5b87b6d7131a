// The one command for users: extract DEST_DIR.
#include <memory>

#include "brix/cmdline/option.h"
#include "valdex/cli/commands.h"
#include "valdex/extract/extract.h"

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
            run_extract_command(kwargs.at("dest_dir").as_path());
            return {};
        });
}

}  // namespace valdex::cli
