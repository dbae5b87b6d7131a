// valdex-pack SRC_DIR OUT_DIR [options]: makes the payload of a valdex installer.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "brix/errors/error.h"
#include "brix/errors/interrupt.h"
#include "brix/errors/user_error.h"
#include "tools/pack/packer.h"

namespace {
// The message of `error` and of each of its causes, one a line.
std::string error_chain(const std::exception_ptr& error) {
    std::string text;
    for (const auto& e : brix::get_nested_exceptions_by_cause(error)) {
        try {
            std::rethrow_exception(e);
        } catch (const brix::Error& ours) {
            text += (text.empty() ? "" : "\n  ") + ours.message();
        } catch (...) {
            text += (text.empty() ? "" : "\n  ") + brix::error_text(e);
        }
    }
    return text;
}
}  // namespace

int main(int argc, char** argv) {
    using namespace valdex::pack;
    brix::install_interrupt_handler();
    try {
        const auto options = parse_pack_arguments(std::vector<std::string>(argv + 1, argv + argc));
        if (!options) {
            std::cout << usage_text();
            return 0;
        }
        const PackResult result = pack(*options);
        std::cout << "Packed " << result.files << " files (" << result.bytes << " bytes)\n";
        if (!result.archive.empty()) std::cout << "  archive:  " << result.archive.string() << "\n";
        if (!result.manifest.empty())
            std::cout << "  manifest: " << result.manifest.string() << "\n";
        if (result.program)
            std::cout << (options->bundle ? "  installer: " : "  program:  ")
                      << result.program->string() << "\n";
        return 0;
    } catch (const UsageError& e) {
        std::cerr << "valdex-pack: " << e.what() << "\n\n" << usage_text();
        return 2;
    } catch (const brix::UserBreak&) {
        std::cerr << "User break\n";
        return 1;
    } catch (const brix::UserError&) {
        std::cerr << "Error: " << error_chain(std::current_exception()) << "\n";
        return 1;
    } catch (...) {
        std::cerr << brix::describe_unexpected_error(std::current_exception());
        return 3;
    }
}
