#include "valdex/archive/utf8_locale.h"

namespace valdex {

// libarchive for Windows keeps names as UTF-16 and converts UTF-8 names (pax,
// 7z) itself; the locale plays no part.
Utf8LocaleScope::Utf8LocaleScope() = default;

Utf8LocaleScope::~Utf8LocaleScope() = default;

}  // namespace valdex
