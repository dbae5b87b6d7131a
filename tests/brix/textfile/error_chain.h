// The messages of an error's cause chain, outermost first, for checking
// what a user is shown.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "brix/errors/error.h"

namespace brix::textfile {

inline std::vector<std::string> messages_of(const std::exception_ptr& error) {
    std::vector<std::string> messages;
    for (const auto& link : get_nested_exceptions_by_cause(error))
        messages.push_back(error_text(link));
    return messages;
}

// The chain of what `body` throws; empty when it throws nothing.
template <typename Body>
std::vector<std::string> failure_of(Body&& body) {
    try {
        body();
    } catch (...) {
        return messages_of(std::current_exception());
    }
    return {};
}

}  // namespace brix::textfile
