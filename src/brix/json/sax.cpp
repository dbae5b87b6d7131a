/*
 * Implements the SAX handler that builds Values as the library parses. Scalar events go through
 * add, which puts the value into the innermost open list, into the innermost open map under the
 * pending key, or into the result when nothing is open. Each start_object or start_array pushes a
 * container onto open_, and the matching end pops it and adds it to its parent, so open_ mirrors
 * the parser's nesting. Object keys are checked for repeats as they arrive. FileText refills its
 * buffer from the file whenever the parser's iterator reaches the end of what was read.
 */
#include "brix/json/sax.h"

#include <algorithm>
#include <limits>

namespace brix::json {

namespace {

[[noreturn]] void out_of_range(const std::string& text) {
    throw ValueError("Integer " + text + " in JSON is out of range (64 bits)");
}

constexpr std::size_t FILE_PIECE = 64 * 1024;

}  // namespace

Value ValueBuilder::take_result() {
    // Cleared first so that the builder can go on to the next value.
    has_result_ = false;
    return std::move(result_);
}

bool ValueBuilder::number_unsigned(number_unsigned_t u) {
    // For example, 9223372036854775808 is refused while 9223372036854775807 is kept.
    if (u > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
        out_of_range(std::to_string(u));
    return add(Value(static_cast<std::int64_t>(u)));
}

bool ValueBuilder::number_float(number_float_t d, const string_t& text) {
    // The parser hands integers too long for 64 bits over as reals.
    if (text.find_first_of(".eE") == std::string::npos) out_of_range(text);
    // Decimal keeps the exact source text, so "0.10" stays "0.10"; Reals::Double takes the
    // parser's rounded double.
    if (options_.reals == Reals::Decimal) return add(Value(Decimal{text}));
    return add(Value(d));
}

bool ValueBuilder::start_object(std::size_t) {
    check_depth();
    open_.push_back(Value(Map{}));
    // One index slot is pushed and popped with each object, so key_indexes_.back() belongs to the
    // innermost open object.
    key_indexes_.emplace_back();
    return true;
}

bool ValueBuilder::key(string_t& k) {
    const bool repeated = seen_before(k);
    if (repeated && options_.duplicate_keys == DuplicateKeys::Refuse) refuse_duplicate_key(k);
    // The key waits in keys_ until add receives its value; the keys of nested objects stack above
    // it.
    keys_.push_back({std::move(k), repeated});
    return true;
}

bool ValueBuilder::end_object() {
    key_indexes_.pop_back();
    return close();
}

bool ValueBuilder::start_array(std::size_t) {
    check_depth();
    open_.push_back(Value(List{}));
    return true;
}

bool ValueBuilder::parse_error(std::size_t, const std::string&,
                               const nlohmann::detail::exception& e) {
    // refuse_invalid_json always throws, so the parse stops at the first error.
    refuse_invalid_json(e);
}

void ValueBuilder::check_depth() const {
    // Counts the containers open around the builder plus those it holds. For example, with
    // outer_depth_ 2, at most MAX_NESTING_DEPTH - 2 containers can be open at once.
    if (outer_depth_ + open_.size() >= MAX_NESTING_DEPTH)
        throw ValueError("Invalid JSON: arrays and objects nested deeper than " +
                         std::to_string(MAX_NESTING_DEPTH) + " levels");
}

bool ValueBuilder::add(Value value) {
    if (open_.empty()) {
        result_ = std::move(value);
        has_result_ = true;
    } else if (open_.back().is_list()) {
        open_.back().as_list().push_back(std::move(value));
    } else {
        PendingKey& key = keys_.back();
        // A repeated key goes through set so that the later value replaces the earlier one. A new
        // key is appended without a search.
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
bool ValueBuilder::seen_before(const std::string& k) {
    auto& index = key_indexes_.back();
    // Once an index exists, insert both records k and reports whether it was already there.
    if (index) return !index->insert(k).second;
    const Map& object = open_.back().as_map();
    const auto same_key = [&](const MapEntry& entry) { return entry.key.as_text() == k; };
    const bool repeated = std::any_of(object.begin(), object.end(), same_key);
    // From SMALL_OBJECT_SIZE entries on, every later lookup is a hash lookup. k goes in too, so
    // that the index matches the object once k's value arrives.
    if (object.size() >= SMALL_OBJECT_SIZE) {
        index = std::make_unique<std::unordered_set<std::string>>();
        for (const MapEntry& entry : object) index->insert(entry.key.as_text());
        index->insert(k);
    }
    return repeated;
}

bool ValueBuilder::close() {
    // Moved out and popped before add, so that add sees the parent as open_.back().
    Value done = std::move(open_.back());
    open_.pop_back();
    return add(std::move(done));
}

void refuse_duplicate_key(const std::string& key) {
    throw ValueError("Duplicate key " + quote_text(key) + " in JSON object");
}

void refuse_invalid_json(const nlohmann::detail::exception& e) {
    // Drops the library's "[json.exception.parse_error.101] " tag.
    std::string text = e.what();
    const std::size_t tag_end = text.find("] ");
    throw ValueError("Invalid JSON: " +
                     (tag_end == std::string::npos ? text : text.substr(tag_end + 2)));
}

FileText::FileText(const std::filesystem::path& path)
    : file_(os::File::open_read(path)), buffer_(std::make_unique<char[]>(FILE_PIECE)) {}

bool FileText::refill() {
    const std::size_t count = file_.read(buffer_.get(), FILE_PIECE);
    next_ = buffer_.get();
    filled_ = next_ + count;
    // A read of 0 bytes makes has_more false, which the iterator treats as the end of the text.
    return count > 0;
}

}  // namespace brix::json
