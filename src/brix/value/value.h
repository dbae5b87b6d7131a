// The one dynamic value of the program: configuration trees, JSON and YAML
// data, logged call arguments and masking all work on `Value`.
//
// A Value is null, bool, integer, real, exact decimal (kept as its text),
// text, path, date-time, list, insertion-ordered map, or a confidential
// wrapper around another value. It has three renderings: the text form
// (`str`), the debug form (`repr`: texts in single quotes with escapes) and
// a pretty form that wraps at a width, optionally highlighted with ANSI
// colours (`pretty`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brix {

class Value;
struct MapEntry;

// The deepest nesting of lists and maps that readers of outside data (JSON,
// YAML) accept. Real data is far shallower; the bound keeps code that walks
// a tree recursively (copying, comparing, encoding) well within the stack.
// Destroying a tree and its text forms are safe at any depth.
inline constexpr std::size_t MAX_NESTING_DEPTH = 512;

// An exact decimal number, kept as the text it was read from ("1.10").
struct Decimal {
    std::string text;
    bool operator==(const Decimal&) const = default;
};

// A calendar date and wall-clock time with microseconds and an optional UTC
// offset. `wall_us` counts microseconds of the wall-clock reading since
// 1970-01-01T00:00:00 (as if it were UTC); with an offset the instant is
// `wall_us - offset_seconds * 1'000'000` microseconds after the epoch.
struct DateTime {
    std::int64_t wall_us = 0;
    std::optional<int> offset_seconds;

    // Builds a date-time from its calendar fields; throws std::invalid_argument
    // when a field is out of range.
    static DateTime from_fields(int year, int month, int day, int hour = 0, int minute = 0,
                                int second = 0, int microsecond = 0,
                                std::optional<int> offset_seconds = std::nullopt);
    // The same instant given as microseconds since the epoch in UTC, shown
    // with the given offset.
    static DateTime from_utc_us(std::int64_t utc_us, std::optional<int> offset_seconds);
    // Parses ISO 8601 "YYYY-MM-DD[T ]HH:MM[:SS[.ffffff]][Z|+HH:MM[:SS]]" or a
    // bare date; returns nothing when the text is not such a date-time.
    static std::optional<DateTime> parse_iso(std::string_view text);

    // Microseconds since the epoch in UTC (the wall clock when there is no offset).
    std::int64_t utc_us() const {
        return wall_us - std::int64_t{offset_seconds.value_or(0)} * 1'000'000;
    }
    // "YYYY-MM-DDTHH:MM:SS[.ffffff][+HH:MM]", microseconds only when not zero.
    std::string isoformat(char sep = 'T') const;

    bool operator==(const DateTime&) const = default;
};

// A value that must never be shown in the clear: every rendering of it (text
// form, debug form, pretty form, hidden form) is masked. Code that must use
// the real value asks for it with `Value::revealed()`.
struct Confidential {
    enum class Kind { Text, Path, Mapping };
    Kind kind = Kind::Text;
    std::shared_ptr<const Value> inner;
    // What is shown in its place when that is more than the bare mask of its
    // kind (a message with only its secret parts masked); null: the mask.
    std::shared_ptr<const Value> shown;
    // Compares kind and real value; what is shown does not count.
    bool operator==(const Confidential& other) const;
};

// Keys keep their insertion order; lookups are linear, which suits the small
// maps of configuration trees and records.
class Map {
  public:
    Map() = default;
    Map(std::initializer_list<MapEntry> entries);
    // Takes `entries` as they are, for builders that know their keys are
    // distinct (a reader that tracks its keys), like append_new.
    explicit Map(std::vector<MapEntry> entries);
    // Defined where MapEntry is complete: clang instantiates the vector's
    // members at once, before MapEntry can be complete.
    ~Map();
    Map(const Map&);
    Map(Map&&) noexcept;
    Map& operator=(const Map&);
    Map& operator=(Map&&) noexcept;

    std::size_t size() const;
    bool empty() const;
    bool contains(const Value& key) const { return find(key) != nullptr; }
    // The value stored under `key`, or nullptr.
    const Value* find(const Value& key) const;
    Value* find(const Value& key);
    // The value under `key`; throws std::out_of_range naming the key when missing.
    const Value& at(const Value& key) const;
    // Inserts or replaces; a new key goes to the end.
    void set(Value key, Value value);
    // Appends without looking for `key`, for builders that already know it is
    // new (a reader that tracks its keys): keeps building a large map linear.
    void append_new(Value key, Value value);
    // The value under `key`, inserted as null at the end when missing.
    Value& operator[](const Value& key);
    bool erase(const Value& key);

    std::vector<MapEntry>::const_iterator begin() const;
    std::vector<MapEntry>::const_iterator end() const;
    std::vector<MapEntry>::iterator begin();
    std::vector<MapEntry>::iterator end();

    bool operator==(const Map& other) const;

  private:
    std::vector<MapEntry> entries_;
};

using List = std::vector<Value>;

class Value {
  public:
    enum class Type {
        Null,
        Bool,
        Int,
        Real,
        Decimal,
        Text,
        Path,
        DateTime,
        List,
        Map,
        Confidential
    };

    Value() = default;
    // A container takes its elements down recursively only up to a bounded
    // depth and below that one after the other, so that no depth of nesting
    // exhausts the stack.
    ~Value() {
        if (is_container()) take_apart();
    }
    Value(const Value&) = default;
    Value(Value&&) = default;
    Value& operator=(const Value&) = default;
    Value& operator=(Value&&) = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t{i}) {}
    Value(long i) : v_(std::int64_t{i}) {}
    Value(long long i) : v_(std::int64_t{i}) {}
    Value(unsigned i) : v_(std::int64_t{i}) {}
    Value(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(brix::Decimal d) : v_(std::move(d)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(std::filesystem::path p) : v_(std::move(p)) {}
    Value(brix::DateTime t) : v_(t) {}
    Value(brix::List l) : v_(std::move(l)) {}
    Value(brix::Map m) : v_(std::move(m)) {}
    Value(brix::Confidential c) : v_(std::move(c)) {}
    template <typename T>
    Value(const std::optional<T>& o) : Value(o ? Value(*o) : Value()) {}

    // A confidential wrapper around `inner`.
    static Value confidential(Value inner, Confidential::Kind kind = Confidential::Kind::Text);
    // A confidential text whose renderings show `shown` (itself free of
    // secrets) instead of the bare mask.
    static Value confidential_shown_as(Value inner, Value shown);

    Type type() const { return static_cast<Type>(v_.index()); }
    bool is_null() const { return type() == Type::Null; }
    bool is_bool() const { return type() == Type::Bool; }
    bool is_int() const { return type() == Type::Int; }
    bool is_real() const { return type() == Type::Real; }
    bool is_decimal() const { return type() == Type::Decimal; }
    bool is_text() const { return type() == Type::Text; }
    bool is_path() const { return type() == Type::Path; }
    bool is_datetime() const { return type() == Type::DateTime; }
    bool is_list() const { return type() == Type::List; }
    bool is_map() const { return type() == Type::Map; }
    bool is_confidential() const { return type() == Type::Confidential; }
    bool is_container() const { return is_list() || is_map(); }

    // Accessors throw std::logic_error naming both types on a mismatch.
    bool as_bool() const;
    std::int64_t as_int() const;
    double as_real() const;  // also converts an integer
    const brix::Decimal& as_decimal() const;
    const std::string& as_text() const;
    const std::filesystem::path& as_path() const;
    const brix::DateTime& as_datetime() const;
    const brix::List& as_list() const;
    brix::List& as_list();
    const brix::Map& as_map() const;
    brix::Map& as_map();
    const brix::Confidential& as_confidential() const;
    // The real value behind a confidential wrapper (this value itself when it
    // is not confidential). Only for code that must use the secret, never
    // for output.
    const Value& revealed() const;

    // Truth as users of dynamic values expect it: null, false, 0, empty text
    // and empty containers are false.
    bool truthy() const;

    // Text form: texts as they are, None/True/False, numbers, paths as their
    // text, containers as their debug form, confidential values masked
    // ("********", "{********}" for a mapping).
    std::string str() const;
    // Debug form: texts in single quotes with escapes, containers with their
    // elements' debug forms, confidential values masked.
    std::string repr() const;
    // Compact, readable form that fits `width` columns where it can: a
    // container that does not fit is broken into one element per line,
    // indented by four. With `highlight`, ANSI colours mark texts, numbers
    // and constants.
    std::string pretty(std::size_t width = 80, bool highlight = false) const;

    // Name of the type for messages ("str", "int", "dict", ...).
    std::string type_name() const;

    bool operator==(const Value& other) const {
        if (v_.index() != other.v_.index()) return false;
        // Texts, the usual keys and path items, are compared without a visit.
        if (const auto* text = std::get_if<std::string>(&v_))
            return *text == *std::get_if<std::string>(&other.v_);
        return v_ == other.v_;
    }

  private:
    // Destroys the elements of this container (see the destructor).
    void take_apart() noexcept;
    // Whether an element (or key) of this container is a container that is
    // not empty: only then does destruction need to take the tree apart.
    bool holds_nested() const;
    // Moves the non-empty containers among this container's elements and
    // keys to `out`, leaving empty ones in their place.
    void detach_nested(std::vector<Value>& out);

    std::variant<std::monostate, bool, std::int64_t, double, brix::Decimal, std::string,
                 std::filesystem::path, brix::DateTime, brix::List, brix::Map, brix::Confidential>
        v_;
};

struct MapEntry {
    Value key;
    Value value;
    bool operator==(const MapEntry&) const = default;
};

// A text in single quotes with backslash escapes, as the debug form shows it.
std::string quote_text(std::string_view text);

}  // namespace brix
