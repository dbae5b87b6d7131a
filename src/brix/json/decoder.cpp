#include <algorithm>
#include <istream>
#include <iterator>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

#include "brix/json/json.h"

namespace brix::json {

namespace {

// Builds a Value from the parser's events. Open containers wait on a stack;
// a finished value goes into the container below it.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
  public:
    explicit ValueBuilder(const LoadOptions& options) : options_(options) {}

    Value take_result() { return std::move(result_); }

    bool null() override { return add(Value()); }
    bool boolean(bool b) override { return add(Value(b)); }
    bool number_integer(number_integer_t i) override { return add(Value(i)); }
    bool number_unsigned(number_unsigned_t u) override {
        if (u > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            out_of_range(std::to_string(u));
        return add(Value(static_cast<std::int64_t>(u)));
    }
    bool number_float(number_float_t d, const string_t& text) override {
        // The parser hands integers too long for 64 bits over as reals.
        if (text.find_first_of(".eE") == std::string::npos) out_of_range(text);
        if (options_.reals == Reals::Decimal) return add(Value(Decimal{text}));
        return add(Value(d));
    }
    bool string(string_t& s) override { return add(Value(std::move(s))); }
    bool binary(binary_t&) override { return false; }  // never produced from JSON text

    bool start_object(std::size_t) override {
        check_depth();
        open_.push_back(Value(Map{}));
        key_indexes_.emplace_back();
        return true;
    }
    bool key(string_t& k) override {
        const bool repeated = seen_before(k);
        if (repeated && options_.duplicate_keys == DuplicateKeys::Refuse)
            throw ValueError("Duplicate key " + quote_text(k) + " in JSON object");
        keys_.push_back({std::move(k), repeated});
        return true;
    }
    bool end_object() override {
        key_indexes_.pop_back();
        return close();
    }
    bool start_array(std::size_t) override {
        check_depth();
        open_.push_back(Value(List{}));
        return true;
    }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        // Drops the library's "[json.exception.parse_error.101] " tag.
        std::string text = e.what();
        const std::size_t tag_end = text.find("] ");
        throw ValueError("Invalid JSON: " +
                         (tag_end == std::string::npos ? text : text.substr(tag_end + 2)));
    }

  private:
    [[noreturn]] static void out_of_range(const std::string& text) {
        throw ValueError("Integer " + text + " in JSON is out of range (64 bits)");
    }

    // Refuses one more level of nesting than MAX_NESTING_DEPTH.
    void check_depth() const {
        if (open_.size() >= MAX_NESTING_DEPTH)
            throw ValueError("Invalid JSON: arrays and objects nested deeper than " +
                             std::to_string(MAX_NESTING_DEPTH) + " levels");
    }

    bool add(Value value) {
        if (open_.empty()) {
            result_ = std::move(value);
        } else if (open_.back().is_list()) {
            open_.back().as_list().push_back(std::move(value));
        } else {
            PendingKey& key = keys_.back();
            if (key.repeated)
                open_.back().as_map().set(Value(std::move(key.text)), std::move(value));
            else
                open_.back().as_map().append_new(Value(std::move(key.text)), std::move(value));
            keys_.pop_back();
        }
        return true;
    }

    // Whether the open object already has key `k`. Small objects (the many
    // records of a manifest) are searched directly; a large one gets an index
    // of its keys, so that building it stays linear.
    bool seen_before(const std::string& k) {
        auto& index = key_indexes_.back();
        if (index) return !index->insert(k).second;
        const Map& object = open_.back().as_map();
        const auto same_key = [&](const MapEntry& entry) { return entry.key.as_text() == k; };
        const bool repeated = std::any_of(object.begin(), object.end(), same_key);
        if (object.size() >= SMALL_OBJECT_SIZE) {
            index = std::make_unique<std::unordered_set<std::string>>();
            for (const MapEntry& entry : object) index->insert(entry.key.as_text());
            index->insert(k);
        }
        return repeated;
    }

    bool close() {
        Value done = std::move(open_.back());
        open_.pop_back();
        return add(std::move(done));
    }

    struct PendingKey {
        std::string text;
        bool repeated;  // already in its object: the later value replaces the earlier
    };

    LoadOptions options_;
    std::vector<Value> open_;
    std::vector<PendingKey> keys_;
    // For each open object, the index of its keys once it has grown large.
    static constexpr std::size_t SMALL_OBJECT_SIZE = 16;
    std::vector<std::unique_ptr<std::unordered_set<std::string>>> key_indexes_;
    Value result_;
};

}  // namespace

Value loads(std::string_view text, const LoadOptions& options) {
    ValueBuilder builder(options);
    nlohmann::json::sax_parse(text, &builder);
    return builder.take_result();
}

Value load(std::istream& stream, const LoadOptions& options) {
    const std::string text(std::istreambuf_iterator<char>(stream), {});
    return loads(text, options);
}

}  // namespace brix::json
