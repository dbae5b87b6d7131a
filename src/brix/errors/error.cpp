/*
 * Implements the error types' constructors and the helpers that walk an error's cause chain. Each
 * helper opens an exception_ptr by rethrowing it and catching by type.
 * get_nested_exceptions_by_cause follows cause links through cause_of, and
 * describe_unexpected_error joins the stack, type name and text of each link.
 */
#include "brix/errors/error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace brix {

// text_ copies message_, which works because message_ is declared first and so is set first. The
// stack is captured here, where the error is made, not where it is thrown.
Error::Error(std::string message, std::exception_ptr cause)
    : message_(std::move(message)),
      text_(message_),
      cause_(std::move(cause)),
      stack_(StackTrace::capture(1)) {}

namespace {

// Members are numbered from 1 in the message: a null second member gives "member 2".
std::vector<std::exception_ptr> checked_members(const std::string& message,
                                                std::vector<std::exception_ptr> members) {
    if (members.empty())
        throw ValueError("the error group " + quote_text(message) +
                         " must hold at least one error");
    for (std::size_t i = 0; i < members.size(); ++i)
        if (!members[i])
            throw TypeError("member " + std::to_string(i + 1) + " of the error group " +
                            quote_text(message) + " is no error");
    return members;
}

}  // namespace

// message is copied into the base rather than moved, because checked_members, run after the base,
// still reads it.
ErrorGroup::ErrorGroup(std::string message, std::vector<std::exception_ptr> members,
                       std::exception_ptr cause)
    : Error(message, std::move(cause)), members_(checked_members(message, std::move(members))) {}

std::exception_ptr cause_of(const std::exception_ptr& error) {
    if (!error) return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.cause();
    } catch (...) {
        return nullptr;
    }
}

std::vector<std::exception_ptr> get_nested_exceptions_by_cause(const std::exception_ptr& error) {
    std::vector<std::exception_ptr> chain;
    // A chain longer than this is a cycle made by mistake; stop rather than hang.
    for (std::exception_ptr e = error; e && chain.size() < 1000; e = cause_of(e))
        chain.push_back(e);
    return chain;
}

std::string error_text(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string error_type_name(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.type_name();
    } catch (const std::exception& e) {
        // __cxa_demangle returns a malloc'd buffer, freed below; when it fails, giving null or a
        // non-zero status, the mangled name is shown.
        int status = 0;
        const char* mangled = typeid(e).name();
        char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        std::string name = status == 0 && demangled ? demangled : mangled;
        std::free(demangled);
        return name;
    } catch (...) {
        return "unknown";
    }
}

// For an error A caused by B, the text is B's block, the separator line, then A's block. Each
// block shows a stack only for our Error types.
std::string describe_unexpected_error(const std::exception_ptr& error) {
    std::string out;
    const auto chain = get_nested_exceptions_by_cause(error);
    // Deepest cause first, as "the above error was the direct cause of" reads.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin())
            out += "\nThe above error was the direct cause of the following error:\n\n";
        std::string stack;
        try {
            std::rethrow_exception(*it);
        } catch (const Error& e) {
            stack = e.stack().to_string();
        } catch (...) {
        }
        if (!stack.empty()) out += "Stack (most recent call last):\n" + stack;
        out += error_type_name(*it) + ": " + error_text(*it) + "\n";
    }
    return out;
}

}  // namespace brix
