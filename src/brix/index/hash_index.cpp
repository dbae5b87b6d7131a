#include "brix/index/hash_index.h"

#include <limits>
#include <stdexcept>

namespace brix {

void HashIndex::insert(std::size_t number, std::uint64_t hash) {
    // The low half holds number + 1, and 0 marks a free slot.
    if (number >= std::numeric_limits<std::uint32_t>::max() - 1)
        throw std::length_error("too many entries for a HashIndex");
    // At most three quarters full, so that a search soon meets a free slot.
    // A slot holds what places it, so growing needs no key.
    if ((size_ + 1) * 4 > slots_.size() * 3) {
        std::vector<std::uint64_t> old(slots_.empty() ? 16 : slots_.size() * 2, 0);
        old.swap(slots_);
        for (const std::uint64_t slot : old)
            if (slot != 0) place(slot);
    }
    place((hash & HIGH_HALF) | (number + 1));
    ++size_;
}

void HashIndex::place(std::uint64_t slot) {
    std::size_t s = start(slot & HIGH_HALF);
    while (slots_[s] != 0) s = (s + 1) & (slots_.size() - 1);
    slots_[s] = slot;
}

}  // namespace brix
