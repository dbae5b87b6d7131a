/*
 * Builds the user-facing text for an error from its cause chain. class_of sorts the deepest error;
 * get_err_msg_log_msg_and_code renders parsing errors through their own render and user errors
 * through ExceptionFormatter, which expands groups into indented members. styled_message colours
 * each message by the error's own theme, else red.
 */
#include "brix/handling/error_report.h"

#include "brix/errors/error.h"
#include "brix/errors/parsing_error.h"
#include "brix/errors/user_error.h"
#include "brix/text/colored.h"
#include "brix/text/join.h"
#include "brix/text/markup_format.h"

namespace brix::handling {

namespace {

// The class of one error, its causes aside.
ErrorClass class_of(const std::exception_ptr& error) {
    // Rethrowing and catching by reference tests the types in order; the first matching catch
    // decides, so a type that matches two catches gets the earlier class.
    try {
        std::rethrow_exception(error);
    } catch (const UserBreak&) {
        return ErrorClass::UserBreak;
    } catch (const Abort&) {
        return ErrorClass::UserBreak;
    } catch (const ParsingError&) {
        return ErrorClass::Parsing;
    } catch (const UserError&) {
        return ErrorClass::User;
    } catch (const UserErrorGroup&) {
        return ErrorClass::User;
    } catch (const StopApplication&) {
        return ErrorClass::User;
    } catch (...) {
        return ErrorClass::Unexpected;
    }
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    // An all-blank text trims to empty, e.g. "  \n" gives "".
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    // For " ab " first is 1 and last is 2, so the length is 2.
    return text.substr(first, last - first + 1);
}

// The message of `error` in the error colour: its own theme's "error" style
// over its markup when it carries a theme, bright red otherwise.
std::string styled_message(const std::exception_ptr& error, std::string_view message) {
    const auto* own = as<Error>(error);
    // Non-brix errors and errors without a theme get plain red.
    if (!own || own->theme().empty()) return style_error(message);
    text::MarkupOptions options;
    options.theme = own->theme();
    // Without an "error" style the markup still renders, just on no base colour.
    if (own->theme().contains("error")) options.style = "error";
    try {
        return text::markup_format(std::string(message), {}, {}, options);
    } catch (const text::MarkupError&) {
        // A bad tag in one message must not cost the user the whole report.
        return style_error(message);
    }
}

ErrorReport report_of_parsing_error(const ParsingError& error) {
    // Trimming first drops a trailing line feed, so the rfind below finds the break before the
    // real last line.
    const std::string rendered(trim(error.render()));
    const auto last_line_start = rendered.rfind('\n');
    const std::string_view last_line = last_line_start == std::string::npos
                                           ? std::string_view(rendered)
                                           : std::string_view(rendered).substr(last_line_start + 1);
    // The user sees the whole render and the log only its last line, both in red, with the exit
    // status taken from the error.
    return {style_error(rendered), style_error(last_line), error.exit_code()};
}

}  // namespace

ErrorClass classify_error(const std::exception_ptr& error) {
    const auto chain = get_nested_exceptions_by_cause(error);
    // An empty chain has no deepest error, so it counts as unexpected.
    return chain.empty() ? ErrorClass::Unexpected : class_of(chain.back());
}

std::string style_error(std::string_view text) {
    return text::red(text);
}

std::optional<ErrorReport> get_err_msg_log_msg_and_code(const std::exception_ptr& error) {
    auto chain = get_nested_exceptions_by_cause(error);
    if (chain.empty()) return std::nullopt;
    const std::exception_ptr last = chain.back();
    switch (class_of(last)) {
        case ErrorClass::UserBreak: {
            const std::string text = style_error("User break");
            return ErrorReport{text, text, 1};
        }
        case ErrorClass::Parsing:
            return report_of_parsing_error(*as<ParsingError>(last));
        case ErrorClass::Unexpected:
            return std::nullopt;
        case ErrorClass::User:
            break;
    }
    if (as<StopApplication>(last)) {
        // Only its own message: it is the reason the program stops.
        chain = {last};
    } else if (const auto* wrapped = as<WrappedAsUserError>(last)) {
        // The wrapper says nothing the wrapped error's messages do not.
        chain.pop_back();
        // The wrapped error's own chain, outermost first, takes the wrapper's place at the end.
        for (auto& e : get_nested_exceptions_by_cause(wrapped->exception())) chain.push_back(e);
    }
    detail::ExceptionFormatter formatter;
    formatter.format_chain(chain);
    std::string text = formatter.text();
    // User errors show and log the same text and exit with status 1.
    return ErrorReport{text, text, 1};
}

namespace detail {

void ExceptionFormatter::format_chain(const std::vector<std::exception_ptr>& chain, int level) {
    for (const auto& error : chain) {
        const auto* group = as<ErrorGroup>(error);
        if (!group) {
            add(styled_message(error, error_text(error)), level);
            continue;
        }
        const auto& members = group->members();
        add(styled_message(error, group->message()) +
                style_error(" (" + std::to_string(members.size()) + " errors):"),
            level);
        // A lone member is shown at the group's level without a number, since there is nothing to
        // tell apart.
        if (members.size() == 1) {
            format_chain(get_nested_exceptions_by_cause(members.front()), level);
            continue;
        }
        // Each of several members gets a 1-based number line at this level and its chain one level
        // deeper; e.g. at level 0 this gives "1:" and then "  member".
        for (std::size_t i = 0; i < members.size(); ++i) {
            add(style_error(std::to_string(i + 1) + ":"), level);
            format_chain(get_nested_exceptions_by_cause(members[i]), level + 1);
        }
    }
}

void ExceptionFormatter::add(std::string_view text, int level) {
    std::string indent;
    for (int i = 0; i < level; ++i) indent += indent_unit_;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        // When end is npos, end - start wraps to a huge count and substr takes the rest of the
        // text; a trailing line feed adds an empty indented line.
        lines_.push_back(indent + std::string(text.substr(start, end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

std::string ExceptionFormatter::text() const {
    return text::join("\n", lines_);
}

}  // namespace detail

}  // namespace brix::handling
