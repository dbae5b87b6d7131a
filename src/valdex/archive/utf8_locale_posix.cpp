#include <locale.h>

#include "valdex/archive/utf8_locale.h"

namespace valdex {

Utf8LocaleScope::Utf8LocaleScope() {
    // Keeps the thread's other categories; only the character set changes.
    locale_t base = uselocale(static_cast<locale_t>(0));
    locale_t copy = duplocale(base);
    if (!copy) return;
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", copy);
    if (!utf8) {
        freelocale(copy);
        return;
    }
    utf8_ = utf8;
    previous_ = uselocale(utf8);
}

Utf8LocaleScope::~Utf8LocaleScope() {
    if (!utf8_) return;
    uselocale(static_cast<locale_t>(previous_));
    freelocale(static_cast<locale_t>(utf8_));
}

}  // namespace valdex
