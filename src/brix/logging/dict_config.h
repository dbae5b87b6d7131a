// Applies a logging configuration in the standard version-1 dictionary
// schema, given as a brix::Value tree:
//
//   version: 1                        (required)
//   disable_existing_loggers: true    (loggers not named below stop logging)
//   formatters: {NAME: {format, datefmt, style, validate, defaults}
//                or {"()": FACTORY, args...}}
//   filters:    {NAME: {name} or {"()": FACTORY, args...}}
//   handlers:   {NAME: {class or "()": FACTORY, level, formatter, filters, args...}}
//   loggers:    {LOGGER: {level, handlers, filters, propagate}}
//   root:       {level, handlers, filters}
//
// FACTORY is a registered name, written bare or as "ext://NAME"; any text
// "ext://NAME" elsewhere is replaced by the registered value of that name or
// kept for the factory when it names a stream (see registry.h). Levels are
// names or numbers; handlers and filters are referred to by their names.
//
// Everything is built and checked before anything changes, so a faulty
// configuration leaves the previous set-up in place. Applying one replaces
// every handler and the filters of every configured logger.
#pragma once

#include "brix/errors/user_error.h"
#include "brix/value/value.h"

namespace brix::logging {

// A configuration the facility cannot apply; the message names the entry
// ("Unable to configure handler 'console'") and the cause says why.
class LoggingConfigError : public brix::UserError {
  public:
    using UserError::UserError;
    std::string type_name() const override { return "LoggingConfigError"; }
};

// Applies `config` (taken by value: references in it are resolved in place);
// throws LoggingConfigError.
void dict_config(brix::Value config);

}  // namespace brix::logging
