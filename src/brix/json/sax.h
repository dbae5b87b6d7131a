// For readers that build their own records from JSON text as the parser
// meets it (nlohmann's SAX events) instead of from a whole Value tree:
// the builder that reads the values they take as they are exactly as
// `loads` would, the errors `loads` reports, and text read from a file a
// piece at a time, so that a large document is never held whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <vector>

#include "brix/json/json.h"
#include "brix/os/file.h"

namespace brix::json {

// Builds one Value from the events of a value, by the rules of `loads`
// (json.h), errors included. After a whole value it holds the result until
// take_result(), and can then build the next one.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
  public:
    // `depth`: how many arrays and objects are open around the values it is
    // given, counted against MAX_NESTING_DEPTH.
    explicit ValueBuilder(const LoadOptions& options, std::size_t depth = 0)
        : options_(options), outer_depth_(depth) {}

    // Whether a whole value was built and not yet taken.
    bool has_result() const { return has_result_; }
    Value take_result();

    bool null() override { return add(Value()); }
    bool boolean(bool b) override { return add(Value(b)); }
    bool number_integer(number_integer_t i) override { return add(Value(i)); }
    bool number_unsigned(number_unsigned_t u) override;
    bool number_float(number_float_t d, const string_t& text) override;
    // Copied: the parser goes on writing into its own buffer, which a move
    // would make it grow again from nothing.
    bool string(string_t& s) override { return add(Value(s)); }
    bool binary(binary_t&) override { return false; }  // never produced from JSON text

    bool start_object(std::size_t) override;
    bool key(string_t& k) override;
    bool end_object() override;
    bool start_array(std::size_t) override;
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override;

  private:
    // Refuses one more level of nesting than MAX_NESTING_DEPTH.
    void check_depth() const;
    bool add(Value value);
    bool seen_before(const std::string& k);
    bool close();

    struct PendingKey {
        std::string text;
        bool repeated;  // already in its object: the later value replaces the earlier
    };

    LoadOptions options_;
    std::size_t outer_depth_;
    std::vector<Value> open_;
    std::vector<PendingKey> keys_;
    // For each open object, the index of its keys once it has grown large.
    static constexpr std::size_t SMALL_OBJECT_SIZE = 16;
    std::vector<std::unique_ptr<std::unordered_set<std::string>>> key_indexes_;
    Value result_;
    bool has_result_ = false;
};

// The errors `loads` reports: "Duplicate key 'k' in JSON object", and
// "Invalid JSON: ..." for the parser's report `e` (with line and column).
[[noreturn]] void refuse_duplicate_key(const std::string& key);
[[noreturn]] void refuse_invalid_json(const nlohmann::detail::exception& e);

// A file's content as characters for the parser, read 64 KiB at a time.
// Its iterators are single-pass: all of them share the one reading
// position. Reading throws brix::os::OsError naming the file.
class FileText {
  public:
    // Opens `path`; throws OsError "cannot open file".
    explicit FileText(const std::filesystem::path& path);

    class iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        // The end.
        iterator() = default;
        explicit iterator(FileText* text) : text_(text) {}
        reference operator*() const { return *text_->next_; }
        iterator& operator++() {
            ++text_->next_;
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(const iterator& other) const { return at_end() == other.at_end(); }

      private:
        bool at_end() const { return !text_ || !text_->has_more(); }
        FileText* text_ = nullptr;
    };

    iterator begin() { return iterator(this); }
    iterator end() { return iterator(); }

  private:
    bool has_more() { return next_ != filled_ || refill(); }
    bool refill();

    os::File file_;
    std::unique_ptr<char[]> buffer_;
    const char* next_ = nullptr;
    const char* filled_ = nullptr;
};

// Feeds the JSON text in `path` to `sax`, which reports errors by throwing
// (see ValueBuilder); throws OsError when the file can't be read. Returns
// what the parser does: false when `sax` stopped it.
template <typename Sax>
bool parse_file(const std::filesystem::path& path, Sax& sax) {
    FileText text(path);
    return nlohmann::json::sax_parse(text.begin(), text.end(), &sax);
}

}  // namespace brix::json
