/*
 * Implements name-based filtering and the locked filter list that handlers run records through.
 */
#include "brix/logging/filter.h"

#include <algorithm>

namespace brix::logging {

bool Filter::filter(LogRecord& record) {
    if (name_.empty() || record.name == name_) return true;
    // The prefix must end at a dot: name 'a.b' passes 'a.b.c' but not 'a.bc'.
    return record.name.size() > name_.size() && record.name.starts_with(name_) &&
           record.name[name_.size()] == '.';
}

void Filterer::add_filter(std::shared_ptr<Filter> filter) {
    std::lock_guard lock(mutex_);
    // Compared by pointer, so adding the same filter twice keeps one entry.
    if (std::find(filters_.begin(), filters_.end(), filter) == filters_.end()) {
        filters_.push_back(std::move(filter));
    }
}

void Filterer::remove_filter(const std::shared_ptr<Filter>& filter) {
    std::lock_guard lock(mutex_);
    std::erase(filters_, filter);
}

void Filterer::clear_filters() {
    std::lock_guard lock(mutex_);
    filters_.clear();
}

std::vector<std::shared_ptr<Filter>> Filterer::filters() const {
    std::lock_guard lock(mutex_);
    return filters_;
}

bool Filterer::apply_filters(LogRecord& record) const {
    std::vector<std::shared_ptr<Filter>> current;
    {
        std::lock_guard lock(mutex_);
        if (filters_.empty()) return true;
        // A copy, so adding or removing filters during the run does not disturb the loop.
        current = filters_;
    }
    // Run outside the lock: a filter may log itself.
    for (const auto& filter : current) {
        if (!filter->filter(record)) return false;
    }
    return true;
}

}  // namespace brix::logging
