// HashIndex: numbered entries (0, 1, 2, ...) found by the hash of a key that
// the caller keeps elsewhere. Each slot takes 8 bytes (the entry's number
// and the high half of its key's hash, which also places it), and the index
// is at most three quarters full: for lists of a million entries, where a
// map holding copies of the keys would cost several times the keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brix {

class HashIndex {
  public:
    // The entry whose key has `hash` and for which `is_key(number)` holds,
    // or nothing. `is_key` is asked only about entries whose hash has the
    // same high half.
    template <typename IsKey>
    std::optional<std::size_t> find(std::uint64_t hash, IsKey&& is_key) const {
        if (slots_.empty()) return std::nullopt;
        const std::uint64_t high = hash & HIGH_HALF;
        for (std::size_t s = start(high);; s = (s + 1) & (slots_.size() - 1)) {
            const std::uint64_t slot = slots_[s];
            if (slot == 0) return std::nullopt;
            if ((slot & HIGH_HALF) == high && is_key(number_in(slot))) return number_in(slot);
        }
    }

    // Enters entry `number`, whose key has `hash`; the caller makes sure it
    // is not entered yet. Throws std::length_error beyond 2^32 - 2 entries.
    void insert(std::size_t number, std::uint64_t hash);

    std::size_t size() const { return size_; }

  private:
    static constexpr std::uint64_t HIGH_HALF = 0xFFFF'FFFF'0000'0000;
    static std::size_t number_in(std::uint64_t slot) {
        return static_cast<std::size_t>(slot & ~HIGH_HALF) - 1;
    }
    // Where the search for a hash with this high half starts.
    std::size_t start(std::uint64_t high) const {
        return static_cast<std::size_t>(high >> 32) & (slots_.size() - 1);
    }
    void place(std::uint64_t slot);

    // The entry's number + 1 in the low half, the hash's high half above;
    // 0 for a free slot.
    std::vector<std::uint64_t> slots_;
    std::size_t size_ = 0;
};

}  // namespace brix
