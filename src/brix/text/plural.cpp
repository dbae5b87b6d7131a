/*
 * Chooses between the singular and a plural form for a count. Only exactly 1 takes the singular,
 * so 0 and -1 take the plural.
 */
#include "brix/text/plural.h"

namespace brix::text {

std::string noun_count_form(std::int64_t count, std::string_view singular,
                            std::optional<std::string_view> plural) {
    if (count == 1) return std::string(singular);
    return plural ? std::string(*plural) : make_plural(singular);
}

std::string make_plural(std::string_view singular) {
    // An empty singular has no final "y" and so becomes "s".
    if (singular.ends_with('y'))
        return std::string(singular.substr(0, singular.size() - 1)) + "ies";
    return std::string(singular) + "s";
}

}  // namespace brix::text
