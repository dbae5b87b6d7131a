/*
 * Formats source locations and carries StopAndExplore from where it is thrown to a handling scope.
 * The exception stores the captured variables and its location text; handle_stop_and_explore
 * catches it, copies the variables into the caller's maps and prints them.
 */
#include "brix/inspect/stop_and_explore.h"

namespace brix::inspect {

std::string src_info(const SrcInfo& info) {
    std::string text;
    // An empty module name counts as unknown, so no bare "." leads the text.
    if (info.module_name && !info.module_name->empty()) text += *info.module_name + ".";
    text += info.func_name;
    if (info.filename) {
        text += " (" + *info.filename;
        if (info.line_no && *info.line_no != 0) text += ":" + std::to_string(*info.line_no);
        text += ")";
    }
    return text;
}

std::string src_info(const std::source_location& where) {
    return src_info(SrcInfo{.filename = std::string(where.file_name()),
                            .func_name = where.function_name(),
                            .line_no = static_cast<int>(where.line()),
                            .module_name = std::nullopt});
}

namespace {

std::string message_for(const std::string& where) {
    return "StopAndExplore raised in " + where;
}

}  // namespace

StopAndExplore::StopAndExplore(Context context, const std::source_location& where)
    : Error(message_for(inspect::src_info(where))),
      context_(std::move(context)),
      src_info_(inspect::src_info(where)) {}

void inject_context(const Context& context, Map& globals, Map& locals) {
    for (const auto& entry : context.globals) globals.set(entry.key, entry.value);
    for (const auto& entry : context.locals) locals.set(entry.key, entry.value);
}

bool handle_stop_and_explore(const std::function<void()>& body, Map& globals, Map& locals,
                             std::ostream& out) {
    try {
        body();
        return false;
    } catch (const StopAndExplore& stop) {
        inject_context(stop.context(), globals, locals);
        out << "StopAndExplore was thrown in function " << stop.src_info()
            << ".\nYou can now explore local and global variables available at the point of "
               "exception raising.\n";
        // Locals are listed before globals; a name in both appears twice.
        for (const auto* scope : {&stop.context().locals, &stop.context().globals})
            for (const auto& entry : *scope)
                out << "    " << entry.key.str() << " = " << entry.value.repr() << "\n";
        out.flush();
        return true;
    }
}

}  // namespace brix::inspect
