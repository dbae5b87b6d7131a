// ContentHash: the XXH64 digest a manifest records for a file. The packer
// writes it as 16 lower-case hexadecimal digits, which are kept here as the
// 64 bits they stand for (the manifest holds one per file). Any other text
// is kept as it was read: it compares and writes back like that text, so it
// equals no digest computed from a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace valdex {

class ContentHash {
  public:
    // The empty text: no digest.
    ContentHash() = default;
    // The hash written as `text`. Implicit, like the text it stands for.
    ContentHash(std::string_view text);
    ContentHash(const std::string& text) : ContentHash(std::string_view(text)) {}
    ContentHash(const char* text) : ContentHash(std::string_view(text)) {}

    ContentHash(const ContentHash& other);
    ContentHash& operator=(const ContentHash& other);
    ContentHash(ContentHash&& other) noexcept;
    ContentHash& operator=(ContentHash&& other) noexcept;
    ~ContentHash();

    // The text it was made from: 16 lower-case digits for a digest.
    std::string text() const;
    operator std::string() const { return text(); }
    // The digest's 64 bits; nothing for other text.
    std::optional<std::uint64_t> digest() const;

    // Whether `text` is the text this hash was made from.
    bool is_written_as(std::string_view text) const;

    bool operator==(const ContentHash& other) const;
    // Against text, as is_written_as (found only for a ContentHash operand).
    friend bool operator==(const ContentHash& hash, std::string_view text) {
        return hash.is_written_as(text);
    }
    friend bool operator==(const ContentHash& hash, const std::string& text) {
        return hash.is_written_as(text);
    }
    friend bool operator==(const ContentHash& hash, const char* text) {
        return hash.is_written_as(text);
    }

  private:
    std::uint64_t bits_ = 0;
    // The text when it is no digest: owned, or the shared empty text;
    // nullptr for a digest.
    const std::string* other_text_ = &EMPTY_TEXT;
    static const std::string EMPTY_TEXT;
};

}  // namespace valdex
