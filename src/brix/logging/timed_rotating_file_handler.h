// Rotates the live log file by time into compressed files named with the
// time stamp before the extension: logs/app.log rotated for 2013-01-12
// becomes logs/app.2013-01-12.log.bz2. Of those, the newest `backup_count`
// are kept.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brix/logging/compressors.h"
#include "brix/logging/rotating_handlers.h"
#include "brix/value/value.h"

namespace brix::logging {

class TimedRotatingFileHandler : public handlers::TimedRotatingFileHandler {
  public:
    // `rotation` as for the facility's handler; `compression` chooses the
    // compressor (see compressor_factory); `line_processor` changes each
    // line of a rotated file before it is compressed. Throws like the
    // facility's handler and like compressor_factory.
    explicit TimedRotatingFileHandler(std::filesystem::path filename,
                                      handlers::TimedRotation rotation = {},
                                      std::optional<std::string> compression = std::nullopt,
                                      LineProcessor line_processor = nullptr);

    // The live file's name up to its first dot ("app" for app.tar.log).
    const std::string& base_name() const { return base_name_; }
    // What follows that dot ("tar.log"); empty for a name without a dot.
    const std::string& extensions() const { return extensions_; }
    // The compressor's extension (".bz2").
    const std::string& compressor_ext() const { return compressor_.ext(); }
    // Rotated files of this handler (base name, ".", time stamp, and then
    // nothing or exactly ".", extensions and the compressor's extension),
    // all but the newest `backup_count`; none while there are fewer.
    std::vector<std::filesystem::path> files_to_delete() const override;

  private:
    std::filesystem::path rotated_name(const std::filesystem::path& proposed) const;

    Compressor compressor_;
    LineProcessor line_processor_;
    std::string base_name_;
    std::string extensions_;
};

// The configuration-object resolver for `line_processor`: nothing for null,
// else the line processor registered under the name (given with or without
// "ext://"). Throws brix::UserValueError for anything else.
LineProcessor resolve_line_processor(const brix::Value& value);

// The time parser for `atTime`: "HH:MM" or "HH:MM:SS" (hours 0 to 23).
// Throws brix::UserValueError naming the text.
handlers::TimeOfDay parse_time_of_day(std::string_view text);

}  // namespace brix::logging
