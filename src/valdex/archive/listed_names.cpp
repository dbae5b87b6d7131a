/*
 * Matches an archive name to a listed name: a tar reading first tries the name as read; otherwise
 * the name is looked up among the listed names' composed forms, indexed on first need.
 */
#include "valdex/archive/listed_names.h"

#include <algorithm>

namespace valdex {

ListedNames::ListedNames(const std::vector<std::string>& listed, Reading reading)
    : reading_(reading), listed_(listed.begin(), listed.end()) {}

void ListedNames::index_composed() {
    by_composed_.emplace();
    for (const std::string& name : listed_) {
        // Plain ASCII names are composed already.
        const bool ascii = std::all_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        const auto [place, added] = by_composed_->emplace(ascii ? name : composed_name(name), name);
        // A second listed name with the same composed form empties the entry, and any later one
        // finds it still empty, so find reports it as ambiguous.
        if (!added) place->second.reset();
    }
}

ListedNames::Match ListedNames::find(const std::string& read) {
    if (reading_ == Reading::MostlyAsStored && listed_.contains(read)) return {read, false};
    if (!by_composed_) index_composed();
    const auto found = by_composed_->find(read);
    if (found == by_composed_->end()) return {};
    return {found->second, !found->second};
}

}  // namespace valdex
