/*
 * Formats a warning as one line, with the location in dark gray and the message in yellow, and
 * writes it to a given stream or, with none, to standard error through the console writer.
 * issue_warning takes the location from the caller's source position.
 */
#include "qv/warnings.h"

#include "brix/text/colored.h"
#include "qv/output.h"

namespace qv {

std::string_view warning_category_text(WarningCategory category) {
    switch (category) {
        case WarningCategory::User:
            return "User warning";
        case WarningCategory::Deprecation:
            return "Deprecation warning";
        case WarningCategory::Runtime:
            return "Runtime warning";
    }
    // Reached only for a value outside the three named enumerators, such as one cast from an
    // integer.
    return "Warning";
}

void show_warning(const Warning& warning, std::ostream* stream) {
    // The text is built whole first, so it goes out in one write.
    const std::string location = warning.file + ":" + std::to_string(warning.line) + ": ";
    const std::string text = brix::text::dark_gray(location) +
                             std::string(warning_category_text(warning.category)) + ": " +
                             brix::text::yellow(warning.message) + "\n";
    if (stream) {
        stream->write(text.data(), static_cast<std::streamsize>(text.size()));
        stream->flush();
    } else {
        print_error_chunk(text);
    }
}

void issue_warning(std::string message, WarningCategory category, std::source_location where) {
    show_warning({std::move(message), category, where.file_name(), where.line()});
}

}  // namespace qv
