// libarchive converts member names between UTF-8 (pax, 7z) and the current
// locale's character set; under the "C" locale it fails on any non-ASCII
// name (and its writer even crashes). This scope switches the calling
// thread, only, to a UTF-8 character set while archives are read or written.
// On Windows it does nothing: there libarchive converts names through UTF-16,
// whatever the locale.
#pragma once

namespace valdex {

class Utf8LocaleScope {
  public:
    Utf8LocaleScope();
    ~Utf8LocaleScope();
    Utf8LocaleScope(const Utf8LocaleScope&) = delete;
    Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

  private:
    // The thread's locales (locale_t) while the scope lives.
    void* utf8_ = nullptr;
    void* previous_ = nullptr;
};

}  // namespace valdex
