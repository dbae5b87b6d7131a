// The commands for users: extract DEST_DIR, verify DEST_DIR and list.
#include <memory>

#include "brix/cmdline/option.h"
#include "valdex/cli/commands.h"
#include "valdex/extract/extract.h"
#include "valdex/extract/report.h"
#include "valdex/extract/verify.h"

namespace valdex::cli {

namespace {

// DEST_DIR: a directory that need not exist and must not be a file.
brix::cmdline::ParameterPtr dest_dir_argument() {
    brix::cmdline::parser::ArgumentSettings dest_dir;
    dest_dir.type = &brix::cmdline::DIR;
    return std::make_shared<brix::cmdline::parser::Argument>("dest_dir", dest_dir);
}

}  // namespace

void register_extract(brix::cmdline::GroupBase& group) {
    // The commands' logger exists from here on, like the group's own loggers,
    // so that a logging configuration applied before a command runs finds it.
    extract_logger();
    group.command({.name = "extract",
                   .help = "Extract Tessel binaries to DEST_DIR",
                   .short_help = "Extract Tessel binaries",
                   .params = {dest_dir_argument()}},
                  [](brix::cmdline::Context&, brix::Map kwargs) -> brix::Value {
                      run_extract_command(kwargs.at("dest_dir").as_path());
                      return {};
                  });
}

void register_verify(brix::cmdline::GroupBase& group) {
    group.command(
        {.name = "verify",
         .help = "Check the Tessel binaries in DEST_DIR by size and hash, changing nothing. "
                 "Lists the files that are missing or differ and ends with status 1 if there "
                 "are any.",
         .short_help = "Check installed Tessel binaries",
         .params = {dest_dir_argument()}},
        [](brix::cmdline::Context&, brix::Map kwargs) -> brix::Value {
            run_verify_command(kwargs.at("dest_dir").as_path());
            return {};
        });
}

void register_list(brix::cmdline::GroupBase& group) {
    group.command({.name = "list",
                   .help = "List the files of the Tessel binaries with their sizes in bytes",
                   .short_help = "List the files of the Tessel binaries"},
                  [](brix::cmdline::Context&, brix::Map) -> brix::Value {
                      list_payload();
                      return {};
                  });
}

}  // namespace valdex::cli
