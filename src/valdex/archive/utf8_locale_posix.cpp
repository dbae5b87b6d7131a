#include "valdex/archive/utf8_locale.h"

namespace valdex {

Utf8LocaleScope::Utf8LocaleScope() {
    // Keeps the thread's other categories; only the character set changes.
    locale_t base = uselocale(static_cast<locale_t>(0));
    locale_t copy = duplocale(base);
    if (!copy) return;
    utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", copy);
    if (!utf8_) {
        freelocale(copy);
        return;
    }
    previous_ = uselocale(utf8_);
}

Utf8LocaleScope::~Utf8LocaleScope() {
    if (!utf8_) return;
    uselocale(previous_);
    freelocale(utf8_);
}

}  // namespace valdex
