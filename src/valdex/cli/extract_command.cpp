// The commands for users: extract DEST_DIR, verify DEST_DIR, list and
// uninstall DEST_DIR.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "brix/cmdline/option.h"
#include "valdex/cli/commands.h"
#include "valdex/extract/extract.h"
#include "valdex/extract/report.h"
#include "valdex/extract/uninstall.h"
#include "valdex/extract/verify.h"

namespace valdex::cli {

namespace {

// DEST_DIR: a directory that need not exist and must not be a file.
brix::cmdline::ParameterPtr dest_dir_argument() {
    brix::cmdline::parser::ArgumentSettings dest_dir;
    dest_dir.type = &brix::cmdline::DIR;
    return std::make_shared<brix::cmdline::parser::Argument>("dest_dir", dest_dir);
}

// An option that is off unless given.
brix::cmdline::ParameterPtr flag(const std::string& decl, const std::string& help) {
    brix::cmdline::OptionSettings settings;
    settings.help = help;
    settings.is_flag = true;
    settings.default_value = false;
    return std::make_shared<brix::cmdline::Option>(std::vector<std::string>{decl}, settings);
}

// Registers `registration`, a command on DEST_DIR with the one flag
// `flag_decl`, which runs `run` with DEST_DIR as typed and the flag.
void register_with_flag(brix::cmdline::GroupBase& group,
                        brix::cmdline::CommandRegistration registration,
                        const std::string& flag_decl, const std::string& flag_help,
                        void (*run)(const std::filesystem::path&, bool)) {
    registration.params = {dest_dir_argument(), flag(flag_decl, flag_help)};
    const std::string key = flag_decl.substr(2);
    group.command(std::move(registration),
                  [run, key](brix::cmdline::Context&, brix::Map kwargs) -> brix::Value {
                      run(kwargs.at("dest_dir").as_path(), kwargs.at(key).truthy());
                      return {};
                  });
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
    register_with_flag(
        group,
        {.name = "verify",
         .help = "Check the Tessel binaries in DEST_DIR by size and hash, changing nothing. "
                 "Lists the files that are missing or differ, and those that the record of the "
                 "installation lists besides and that are gone, and ends with status 1 if there "
                 "are any.",
         .short_help = "Check installed Tessel binaries"},
        "--extra",
        "Also list the files in DEST_DIR that neither the Tessel binaries nor the record of the "
        "installation list.",
        run_verify_command);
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

void register_uninstall(brix::cmdline::GroupBase& group) {
    register_with_flag(
        group,
        {.name = "uninstall",
         .help = "Remove the Tessel binaries installed in DEST_DIR by the record that extract "
                 "keeps there: the files that are as they were installed, the directories "
                 "left empty and the record. Files changed since are kept and named. Needs "
                 "neither the manifest nor the archive.",
         .short_help = "Remove installed Tessel binaries"},
        "--force", "Remove the files changed since they were installed too.",
        run_uninstall_command);
}

}  // namespace valdex::cli
