#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "valdex/archive/listed_names.h"
#include "valdex/archive/utf8_locale.h"

namespace valdex {

std::string composed_name(const std::string& name) {
    // A name given as UTF-8 and taken in the (UTF-8) locale's form goes
    // through the very conversion that composes.
    const Utf8LocaleScope utf8_names;
    const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                              &archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), name.c_str());
    const char* composed = archive_entry_pathname(entry.get());
    return composed ? composed : name;
}

}  // namespace valdex
