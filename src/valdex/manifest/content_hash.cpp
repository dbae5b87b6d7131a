/*
 * Holds a manifest hash either as the 64 bits that its 16 lower-case hex digits spell, or as an
 * owned heap copy of any other text; a null other_text_ marks the digest form. Empty text points
 * at the shared EMPTY_TEXT, which the destructor never deletes.
 */
#include "valdex/manifest/content_hash.h"

#include <utility>

namespace valdex {

namespace {

constexpr std::size_t DIGITS = 16;
constexpr char HEX[] = "0123456789abcdef";

// The digest `text` writes, when it is 16 lower-case hexadecimal digits.
std::optional<std::uint64_t> digest_written_as(std::string_view text) {
    // Upper-case digits or any other length fail, so "ABC..." stays as text and equals no digest.
    if (text.size() != DIGITS) return std::nullopt;
    std::uint64_t bits = 0;
    for (const char c : text) {
        std::uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        else
            return std::nullopt;
        // Each digit shifts in four bits: "00000000000000ff" ends as 255.
        bits = bits << 4 | digit;
    }
    return bits;
}

// A copy of `text` that the new hash owns (the shared ones stay shared).
const std::string* owned_copy(const std::string* text) {
    // Null (a digest) and the shared empty text are passed on; only a non-empty text is newly
    // allocated.
    return text && !text->empty() ? new std::string(*text) : text;
}

}  // namespace

const std::string ContentHash::EMPTY_TEXT;

ContentHash::ContentHash(std::string_view text) {
    if (const auto bits = digest_written_as(text)) {
        bits_ = *bits;
        other_text_ = nullptr;
    } else if (!text.empty()) {
        other_text_ = new std::string(text);
    }
}

ContentHash::ContentHash(const ContentHash& other)
    : bits_(other.bits_), other_text_(owned_copy(other.other_text_)) {}

ContentHash& ContentHash::operator=(const ContentHash& other) {
    // Copy, then move-assign: the swap hands the old text to the temporary, whose destructor frees
    // it.
    if (this != &other) *this = ContentHash(other);
    return *this;
}

// The source is left holding the shared empty text, so its destructor deletes nothing.
ContentHash::ContentHash(ContentHash&& other) noexcept
    : bits_(other.bits_), other_text_(std::exchange(other.other_text_, &EMPTY_TEXT)) {}

ContentHash& ContentHash::operator=(ContentHash&& other) noexcept {
    std::swap(bits_, other.bits_);
    std::swap(other_text_, other.other_text_);
    return *this;
}

ContentHash::~ContentHash() {
    if (other_text_ != &EMPTY_TEXT) delete other_text_;
}

std::string ContentHash::text() const {
    if (other_text_) return *other_text_;
    std::string digits(DIGITS, '0');
    for (std::size_t i = 0; i < DIGITS; ++i)
        digits[i] = HEX[(bits_ >> (4 * (DIGITS - 1 - i))) & 15];
    return digits;
}

std::optional<std::uint64_t> ContentHash::digest() const {
    if (other_text_) return std::nullopt;
    return bits_;
}

bool ContentHash::operator==(const ContentHash& other) const {
    // A digest equals only a digest with the same bits, never kept text.
    if (!other_text_ || !other.other_text_)
        return !other_text_ && !other.other_text_ && bits_ == other.bits_;
    return *other_text_ == *other.other_text_;
}

bool ContentHash::is_written_as(std::string_view text) const {
    if (!other_text_) return digest_written_as(text) == bits_;
    return std::string_view(*other_text_) == text;
}

}  // namespace valdex
