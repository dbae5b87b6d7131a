// libarchive converts member names between UTF-8 (pax, 7z) and the current
// locale's character set; under the "C" locale it fails on any non-ASCII
// name (and its writer even crashes). This scope switches the calling
// thread, only, to a UTF-8 character set while archives are read or written.
#pragma once

#include <locale.h>

namespace valdex {

class Utf8LocaleScope {
  public:
    Utf8LocaleScope();
    ~Utf8LocaleScope();
    Utf8LocaleScope(const Utf8LocaleScope&) = delete;
    Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

  private:
    locale_t utf8_ = static_cast<locale_t>(0);
    locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace valdex
