// What the user sees for an error: classification by the deepest cause of
// its chain, and the red report of user breaks, parsing errors and user
// errors (unexpected errors get none: they leave the program with their stack).
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brix::handling {

// How the handler treats an error, decided by the deepest error of its chain.
enum class ErrorClass {
    UserBreak,  // Ctrl+C (brix::UserBreak) or the parser's brix::Abort
    Parsing,    // brix::ParsingError: renders itself, carries its exit status
    User,       // the UserError family, UserErrorGroup, StopApplication
    Unexpected  // everything else
};

// The class of `error`, by the deepest error of its cause chain.
ErrorClass classify_error(const std::exception_ptr& error);

// The report of one error.
struct ErrorReport {
    std::string error_message;  // shown to the user
    std::string log_message;    // written to the log
    int exit_code;              // the run's exit status
};

// The report of `error`, or nothing when the error is unexpected.
std::optional<ErrorReport> get_err_msg_log_msg_and_code(const std::exception_ptr& error);

// `text` in bright red, the colour of error messages.
std::string style_error(std::string_view text);

namespace detail {

// Lays out a cause chain as indented lines; one is made for each report.
class ExceptionFormatter {
  public:
    explicit ExceptionFormatter(std::string indent_unit = "  ")
        : indent_unit_(std::move(indent_unit)) {}
    // Adds the lines of `chain` (outermost error first) at `level`: groups as
    // a header and their members, other errors as their text form.
    void format_chain(const std::vector<std::exception_ptr>& chain, int level = 0);
    // The lines so far, joined with line feeds (no final one).
    std::string text() const;

  private:
    // Adds each line of `text`, indented to `level`.
    void add(std::string_view text, int level);

    std::string indent_unit_;
    std::vector<std::string> lines_;
};

}  // namespace detail

}  // namespace brix::handling
