/*
 * Flattens an error's cause chain into texts, opening each link by type. A wrapped user error
 * contributes its message and then, recursively, the chain of the error it holds. A group
 * contributes its message and its members' chains, and any other error contributes its text.
 */
#include "brix/errors/nested/nested_error_messages.h"

#include "brix/errors/error.h"
#include "brix/errors/user_error.h"
#include "brix/text/markup_format.h"

namespace brix {

namespace {

// Keeps the text as is, or formats it with colours off, which drops the markup.
std::string processed(const std::string& message, bool keep_markup) {
    if (keep_markup) return message;
    text::MarkupOptions plain;
    plain.no_color = true;
    return text::markup_format(message, {}, {}, plain);
}

void append_all(List& to, List from) {
    for (auto& element : from) to.push_back(std::move(element));
}

}  // namespace

List nested_error_messages(const std::exception_ptr& error, bool keep_markup) {
    List messages;
    for (const auto& e : get_nested_exceptions_by_cause(error)) {
        if (const auto* wrapped = as<WrappedAsUserError>(e)) {
            // The wrapper's message is kept as given, with no markup removal.
            messages.emplace_back(wrapped->message());
            append_all(messages, nested_error_messages(wrapped->exception(), keep_markup));
        } else if (const auto* group = as<ErrorGroup>(e)) {
            messages.emplace_back(processed(group->message(), keep_markup));
            const auto& members = group->members();
            if (members.size() == 1) {
                append_all(messages, nested_error_messages(members.front(), keep_markup));
            } else {
                for (const auto& member : members)
                    messages.emplace_back(nested_error_messages(member, keep_markup));
            }
        } else {
            messages.emplace_back(processed(error_text(e), keep_markup));
        }
    }
    return messages;
}

}  // namespace brix
