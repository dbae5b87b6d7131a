/*
 * Implements the dynamic Value: type-checked accessors, truthiness, the str, repr and pretty text
 * forms, the insertion-ordered Map and DateTime. Map keeps its entries in a vector and finds keys
 * by a linear scan with Value equality. DateTime stores microseconds of wall-clock time counted
 * from 1970-01-01 plus an optional offset in seconds, converted through the day-count helpers. The
 * repr and pretty forms walk nested containers with explicit stacks, and take_apart limits how
 * deep destruction recurses.
 */
#include "brix/value/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <type_traits>

namespace brix {

namespace {
// Text is UTF-8 everywhere in the program; a path's narrow form is the
// system's code page on Windows.
std::string path_text(const std::filesystem::path& path) {
    // u8string gives UTF-8 code units, and copying them byte for byte into a std::string keeps
    // that encoding.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
}  // namespace

namespace {

// type_name indexes this by the variant's alternative index, so the eleven names must stay in the
// order of Value's alternatives.
const char* const TYPE_NAMES[] = {"NoneType", "bool",     "int",  "float", "Decimal",     "str",
                                  "Path",     "datetime", "list", "dict",  "Confidential"};

// Days from 1970-01-01 to a proleptic Gregorian date. January and February count as the last
// months of the year before, so a leap day ends its year. Trace for 1970-01-01: y becomes 1969,
// era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years, so era is a floor.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month, day;
};

// Inverse of days_from_civil: 0 traces through doe 135080, yoe 369, doy 306 and mp 10 to month 1,
// day 1, year 1970.
Civil civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // Months 1 and 2 came from the year before, so they move to the next calendar year.
    return {y + (m <= 2), m, d};
}

// month must already lie within 1..12, since it indexes DAYS directly.
int days_in_month(int year, int month) {
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Division truncates toward zero; this steps down one when the signs differ and there is a
    // remainder, so floor_div(-1, 86'400'000'000) is -1, not 0.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::string format_real(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    // to_chars with no precision gives the shortest text that reads back as the same double, such
    // as "0.1" for 0.1 and "1e+20" for 1e20.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, end);
    // A real always shows that it is one ("1.0", not "1").
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

// For example, as_int on the text 'x' throws "expected int but got str 'x'".
[[noreturn]] void type_mismatch(const Value& v, const char* wanted) {
    throw std::logic_error(std::string("expected ") + wanted + " but got " + v.type_name() + " " +
                           v.repr());
}

// ANSI colours of the highlighted pretty form.
constexpr const char* HL_TEXT = "\x1b[32m";
constexpr const char* HL_NUMBER = "\x1b[1;36m";
constexpr const char* HL_CONST = "\x1b[3;35m";
constexpr const char* HL_OTHER = "\x1b[35m";
constexpr const char* HL_RESET = "\x1b[0m";

// Path, DateTime, Confidential and container values fall to HL_OTHER; without highlight the plain
// repr is returned.
std::string highlighted(const Value& v, bool highlight) {
    std::string text = v.repr();
    if (!highlight) return text;
    const char* colour = HL_OTHER;
    switch (v.type()) {
        case Value::Type::Text:
            colour = HL_TEXT;
            break;
        case Value::Type::Int:
        case Value::Type::Real:
        case Value::Type::Decimal:
            colour = HL_NUMBER;
            break;
        case Value::Type::Null:
        case Value::Type::Bool:
            colour = HL_CONST;
            break;
        default:
            break;
    }
    return colour + text + HL_RESET;
}

// Empty containers count as leaves: they hold nothing to detach or to walk.
bool is_nonempty_container(const Value& v) {
    return (v.is_list() && !v.as_list().empty()) || (v.is_map() && !v.as_map().empty());
}

// The text forms walk trees with a stack of their own instead of recursing,
// so that no depth of nesting exhausts the call stack.

// Hands the debug form of `root` piece by piece to `emit`, which returns
// false to stop early.
template <typename Emit>
void walk_repr(const Value& root, Emit&& emit) {
    // Either a value still to be expanded or a fixed piece of text, which always points at a
    // string literal.
    struct Piece {
        const Value* value;  // a value to write, or nullptr for `text`
        const char* text;
    };
    // Trace for [1, 2]: "[" is emitted, and the stack then holds "]", 2, ", ", 1 from bottom to
    // top, so 1, ", ", 2 and "]" come off in that order.
    std::vector<Piece> todo{{&root, nullptr}};
    while (!todo.empty()) {
        const Piece piece = todo.back();
        todo.pop_back();
        if (!piece.value) {
            // Stopping at the first false from emit lets repr_fits give up without walking the
            // rest of a large tree.
            if (!emit(std::string_view(piece.text))) return;
            continue;
        }
        const Value& v = *piece.value;
        if (v.is_list()) {
            const List& list = v.as_list();
            todo.push_back({nullptr, "]"});
            for (std::size_t i = list.size(); i-- > 0;) {
                todo.push_back({&list[i], nullptr});
                if (i > 0) todo.push_back({nullptr, ", "});
            }
            if (!emit(std::string_view("["))) return;
        } else if (v.is_map()) {
            const Map& map = v.as_map();
            todo.push_back({nullptr, "}"});
            for (auto it = map.end(); it != map.begin();) {
                --it;
                todo.push_back({&it->value, nullptr});
                todo.push_back({nullptr, ": "});
                // Value, ": " and key are pushed in that order, so the key comes off the stack
                // first.
                todo.push_back({&it->key, nullptr});
                if (it != map.begin()) todo.push_back({nullptr, ", "});
            }
            if (!emit(std::string_view("{"))) return;
        } else if (!emit(std::string_view(v.repr()))) {  // a leaf: repr() does not recurse
            return;
        }
    }
}

std::string container_repr(const Value& v) {
    std::string out;
    // Always continues, so the whole tree is written.
    walk_repr(v, [&](std::string_view piece) {
        out += piece;
        return true;
    });
    return out;
}

// Whether the debug form of `v` takes at most `room` characters; stops
// counting as soon as it does not.
bool repr_fits(const Value& v, std::size_t room) {
    std::size_t size = 0;
    walk_repr(v, [&](std::string_view piece) {
        size += piece.size();
        // Once the running size passes room the walk stops; size then exceeds room, so the result
        // is false.
        return size <= room;
    });
    return size <= room;
}

// The pretty form of `root`: a container that fits in `width` from its
// column is written on one line, one that does not gets one element per
// line, indented by four more than the line that opened it.
std::string pretty_form(const Value& root, std::size_t width, bool highlight) {
    constexpr std::size_t UNLIMITED = std::string::npos;
    struct Step {
        const Value* value;  // a value to write, or nullptr for `text`
        // A width of UNLIMITED means the value goes on one line without being measured.
        std::size_t column = 0, indent = 0, width = UNLIMITED;
        std::string text;
    };
    std::string out;
    std::vector<Step> todo;
    todo.push_back({&root, 0, 0, width, {}});
    while (!todo.empty()) {
        Step step = std::move(todo.back());
        todo.pop_back();
        if (!step.value) {
            out += step.text;
            continue;
        }
        const Value& v = *step.value;
        if (!v.is_container()) {
            out += highlighted(v, highlight);
            continue;
        }
        // column <= width is checked first, since width - column is unsigned and would wrap around
        // once the column is already past the width.
        const bool fits = step.width == UNLIMITED ||
                          (step.column <= step.width && repr_fits(v, step.width - step.column));
        const bool is_map = v.is_map();
        const std::size_t count = is_map ? v.as_map().size() : v.as_list().size();
        const std::size_t inner = step.indent + 4;
        const std::string pad(fits ? 0 : inner, ' ');  // only broken lines are indented
        out += is_map ? '{' : '[';
        std::string close = is_map ? "}" : "]";
        // A broken container closes on its own line at its opener's indent; an empty one stays
        // "[]" or "{}" even when it did not fit.
        if (!fits && count > 0) close = "\n" + std::string(step.indent, ' ') + close;
        todo.push_back({nullptr, 0, 0, UNLIMITED, std::move(close)});
        // Pushed last element first, so that they come off the stack in order.
        const auto element = [&](std::size_t i, const Value* key, const Value& item) {
            std::size_t item_column = inner;
            std::string key_text;
            if (key) {
                key_text = highlighted(*key, highlight) + ": ";
                // The value starts after the key's repr and ": ": at inner 4 with the key 'ab' (a
                // repr of 4 characters) it starts in column 10.
                item_column += key->repr().size() + 2;
            }
            todo.push_back(
                {&item, fits ? 0 : item_column, inner, fits ? UNLIMITED : step.width, {}});
            // In a container broken at indent 0 the first element gets "\n    " and later ones
            // ",\n    "; in a flat one only later elements get ", ".
            std::string lead = fits ? (i > 0 ? ", " : "") : (i > 0 ? ",\n" : "\n") + pad;
            todo.push_back({nullptr, 0, 0, UNLIMITED, std::move(lead) + key_text});
        };
        if (is_map) {
            const Map& map = v.as_map();
            // i counts down alongside the reversed walk, so element gets each entry's true
            // position and only the first one gets no comma.
            std::size_t i = count;
            for (auto it = map.end(); it != map.begin();) {
                --it;
                element(--i, &it->key, it->value);
            }
        } else {
            const List& list = v.as_list();
            for (std::size_t i = count; i-- > 0;) element(i, nullptr, list[i]);
        }
    }
    return out;
}

}  // namespace

// ---- DateTime ---------------------------------------------------------------

DateTime DateTime::from_fields(int year, int month, int day, int hour, int minute, int second,
                               int microsecond, std::optional<int> offset) {
    // || stops at the first failing check, so days_in_month only sees a month already known to be
    // 1..12. The offset must lie strictly within one day.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || microsecond < 0 || microsecond > 999999 ||
        (offset && (*offset <= -86400 || *offset >= 86400)))
        throw std::invalid_argument("date-time field out of range");
    const std::int64_t days =
        days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // 1970-01-02 00:00:01 gives days 1 and secs 86401, so wall_us is 86'401'000'000.
    const std::int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second;
    return DateTime{secs * 1'000'000 + microsecond, offset};
}

DateTime DateTime::from_utc_us(std::int64_t utc_us, std::optional<int> offset) {
    // Adds the offset to UTC to get wall-clock time, with no offset counting as zero: UTC 0 with
    // offset 3600 gives 3'600'000'000, one o'clock.
    return DateTime{utc_us + std::int64_t{offset.value_or(0)} * 1'000'000, offset};
}

// Accepts YYYY-MM-DD, optionally followed by T or a space and HH:MM, then :SS with a fraction
// after '.' or ',', then Z or a signed offset written HH, HH:MM, HH:MM:SS or HHMM. Anything else,
// or a field out of range, gives nothing.
std::optional<DateTime> DateTime::parse_iso(std::string_view s) {
    std::size_t pos = 0;
    // Reads exactly `digits` ASCII digits, so neither a sign nor a short field passes.
    auto number = [&](std::size_t digits, int& out) {
        if (pos + digits > s.size()) return false;
        int v = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = s[pos + i];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        out = v;
        pos += digits;
        return true;
    };
    auto expect = [&](char c) {
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    };
    int year, month, day, hour = 0, minute = 0, second = 0, micro = 0;
    if (!number(4, year) || !expect('-') || !number(2, month) || !expect('-') || !number(2, day))
        return std::nullopt;
    std::optional<int> offset;
    if (pos < s.size()) {
        if (s[pos] != 'T' && s[pos] != ' ') return std::nullopt;
        ++pos;
        if (!number(2, hour) || !expect(':') || !number(2, minute)) return std::nullopt;
        if (expect(':')) {
            if (!number(2, second)) return std::nullopt;
            if (expect('.') || expect(',')) {
                const std::size_t start = pos;
                int digits = 0;
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                    // Digits past the sixth are read but dropped, and fewer are scaled up: ".5"
                    // gives 500000, ".1234567" gives 123456.
                    if (digits < 6) micro = micro * 10 + (s[pos] - '0');
                    ++digits;
                    ++pos;
                }
                // A separator with no digit after it is rejected.
                if (pos == start) return std::nullopt;
                for (; digits < 6; ++digits) micro *= 10;
            }
        }
        if (expect('Z')) {
            offset = 0;
        } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            const int sign = s[pos] == '-' ? -1 : 1;
            ++pos;
            int oh, om = 0, os = 0;
            if (!number(2, oh)) return std::nullopt;
            if (expect(':')) {
                if (!number(2, om)) return std::nullopt;
                if (expect(':') && !number(2, os)) return std::nullopt;
            } else if (pos < s.size()) {
                if (!number(2, om)) return std::nullopt;
            }
            offset = sign * (oh * 3600 + om * 60 + os);
        }
        // Any character left after the time or its offset rejects the whole text.
        if (pos != s.size()) return std::nullopt;
    }
    // Range checks, the day of the month included, are left to from_fields, and its exception
    // becomes nothing here.
    try {
        return from_fields(year, month, day, hour, minute, second, micro, offset);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::string DateTime::isoformat(char sep) const {
    // floor_div keeps in_day within one day for wall times before 1970, so the date part names the
    // right day.
    const std::int64_t days = floor_div(wall_us, 86'400'000'000);
    const std::int64_t in_day = wall_us - days * 86'400'000'000;
    const Civil c = civil_from_days(days);
    const std::int64_t secs = in_day / 1'000'000;
    const int micro = static_cast<int>(in_day % 1'000'000);
    char buf[64];
    int n = std::snprintf(
        buf, sizeof buf, "%04lld-%02u-%02u%c%02lld:%02lld:%02lld", static_cast<long long>(c.year),
        c.month, c.day, sep, static_cast<long long>(secs / 3600),
        static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
    std::string out(buf, static_cast<std::size_t>(n));
    // Microseconds appear only when nonzero, always as six digits.
    if (micro != 0) {
        std::snprintf(buf, sizeof buf, ".%06d", micro);
        out += buf;
    }
    if (offset_seconds) {
        int off = *offset_seconds;
        const char sign = off < 0 ? '-' : '+';
        off = off < 0 ? -off : off;
        // An offset of -19800 gives "-05:30"; seconds of the offset are added only when nonzero.
        n = std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, off / 3600, off / 60 % 60);
        out.append(buf, static_cast<std::size_t>(n));
        if (off % 60) {
            std::snprintf(buf, sizeof buf, ":%02d", off % 60);
            out += buf;
        }
    }
    return out;
}

// ---- Confidential -------------------------------------------------------------

bool Confidential::operator==(const Confidential& other) const {
    // Kinds must match and inner values compare equal; two empty inners are equal, one empty inner
    // is not. The shown form is not compared.
    if (kind != other.kind) return false;
    if (!inner || !other.inner) return inner == other.inner;
    return *inner == *other.inner;
}

// ---- Map ----------------------------------------------------------------------

Map::Map(std::initializer_list<MapEntry> entries) {
    // Goes through set, so a key listed twice keeps its first position and takes its last value.
    for (const auto& e : entries) set(e.key, e.value);
}

Map::~Map() = default;
// Takes the entries as given without checking the keys; find returns the first of any equal keys.
Map::Map(std::vector<MapEntry> entries) : entries_(std::move(entries)) {}

Map::Map(const Map&) = default;
Map::Map(Map&&) noexcept = default;
Map& Map::operator=(const Map&) = default;
Map& Map::operator=(Map&&) noexcept = default;

std::size_t Map::size() const {
    return entries_.size();
}
bool Map::empty() const {
    return entries_.empty();
}

// Linear scan with Value equality: each lookup compares every entry before the match.
const Value* Map::find(const Value& key) const {
    for (const auto& e : entries_)
        if (e.key == key) return &e.value;
    return nullptr;
}

Value* Map::find(const Value& key) {
    for (auto& e : entries_)
        if (e.key == key) return &e.value;
    return nullptr;
}

const Value& Map::at(const Value& key) const {
    if (const Value* v = find(key)) return *v;
    throw std::out_of_range("no key " + key.repr());
}

// An existing key keeps its position, and only its value is replaced.
void Map::set(Value key, Value value) {
    if (Value* v = find(key)) {
        *v = std::move(value);
        return;
    }
    entries_.push_back(MapEntry{std::move(key), std::move(value)});
}

// Skips the lookup; the caller must know the key is absent, or find would keep returning the
// earlier entry.
void Map::append_new(Value key, Value value) {
    entries_.push_back(MapEntry{std::move(key), std::move(value)});
}

Value& Map::operator[](const Value& key) {
    if (Value* v = find(key)) return *v;
    // A missing key is appended with a None value; the returned reference stays valid only until
    // entries_ grows again.
    entries_.push_back(MapEntry{key, Value()});
    return entries_.back().value;
}

bool Map::erase(const Value& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key) {
            // Removes only the first equal key; later entries move up and keep their order.
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<MapEntry>::const_iterator Map::begin() const {
    return entries_.begin();
}
std::vector<MapEntry>::const_iterator Map::end() const {
    return entries_.end();
}
std::vector<MapEntry>::iterator Map::begin() {
    return entries_.begin();
}
std::vector<MapEntry>::iterator Map::end() {
    return entries_.end();
}
bool Map::operator==(const Map& other) const {
    // Order-sensitive: the same entries in another order compare unequal.
    return entries_ == other.entries_;
}

// ---- Value --------------------------------------------------------------------

// Nested containers are moved out of the tree while it is taken apart; a
// move that could throw would make that a deep copy instead.
static_assert(std::is_nothrow_move_constructible_v<Value>);

namespace {

// How deep destruction recurses before it takes the rest of a tree apart
// one container after the other. Real trees are far shallower, and a
// recursive teardown frees each container once, without moving it.
constexpr std::size_t RECURSIVE_TEARDOWN_DEPTH = 64;
// thread_local, so each thread counts its own nesting of teardowns.
thread_local std::size_t teardown_depth = 0;

}  // namespace

void Value::take_apart() noexcept {
    // Below the limit the alternative is replaced in place, which destroys the container and its
    // elements while teardown_depth stays raised.
    if (teardown_depth < RECURSIVE_TEARDOWN_DEPTH) {
        ++teardown_depth;
        v_.emplace<std::monostate>();  // the elements go here, each one a level deeper
        --teardown_depth;
        return;
    }
    if (!holds_nested()) return;  // leaves and flat containers end by themselves
    std::vector<Value> pending;
    // Non-empty nested containers are moved into pending, leaving emptied ones in their parents;
    // each popped one detaches its own in turn, so pending holds the work the call stack would
    // otherwise hold.
    detach_nested(pending);
    while (!pending.empty()) {
        Value next = std::move(pending.back());
        pending.pop_back();
        next.detach_nested(pending);
    }  // each one ends here with nothing nested left in it
}

bool Value::holds_nested() const {
    if (const auto* list = std::get_if<List>(&v_))
        return std::any_of(list->begin(), list->end(), is_nonempty_container);
    if (const auto* map = std::get_if<Map>(&v_))
        return std::any_of(map->begin(), map->end(), [](const MapEntry& e) {
            return is_nonempty_container(e.key) || is_nonempty_container(e.value);
        });
    return false;
}

void Value::detach_nested(std::vector<Value>& out) {
    // A moved-from container is empty.
    const auto take = [&out](Value& v) {
        if (is_nonempty_container(v)) out.push_back(std::move(v));
    };
    if (auto* list = std::get_if<List>(&v_)) {
        for (Value& item : *list) take(item);
    } else if (auto* map = std::get_if<Map>(&v_)) {
        for (MapEntry& e : *map) {
            take(e.key);
            take(e.value);
        }
    }
}

// A confidential value with no shown form, so str, repr and hide_confidential fall back to the
// mask for its kind.
Value Value::confidential(Value inner, Confidential::Kind kind) {
    return Value(Confidential{kind, std::make_shared<const Value>(std::move(inner)), nullptr});
}

// Always of kind Text; the shown value replaces the mask in str, repr and hide_confidential.
Value Value::confidential_shown_as(Value inner, Value shown) {
    return Value(Confidential{Confidential::Kind::Text,
                              std::make_shared<const Value>(std::move(inner)),
                              std::make_shared<const Value>(std::move(shown))});
}

// A value that is not confidential reveals itself; a confidential one with no inner value reveals
// a shared static None.
const Value& Value::revealed() const {
    if (!is_confidential()) return *this;
    static const Value NONE;
    const auto& inner = std::get<Confidential>(v_).inner;
    return inner ? *inner : NONE;
}

bool Value::as_bool() const {
    if (!is_bool()) type_mismatch(*this, "bool");
    return std::get<bool>(v_);
}
std::int64_t Value::as_int() const {
    if (!is_int()) type_mismatch(*this, "int");
    return std::get<std::int64_t>(v_);
}
double Value::as_real() const {
    // An int is accepted and converted, so as_real serves both int and float values.
    if (is_int()) return static_cast<double>(std::get<std::int64_t>(v_));
    if (!is_real()) type_mismatch(*this, "float");
    return std::get<double>(v_);
}
const Decimal& Value::as_decimal() const {
    if (!is_decimal()) type_mismatch(*this, "Decimal");
    return std::get<Decimal>(v_);
}
const std::string& Value::as_text() const {
    if (!is_text()) type_mismatch(*this, "str");
    return std::get<std::string>(v_);
}
const std::filesystem::path& Value::as_path() const {
    if (!is_path()) type_mismatch(*this, "Path");
    return std::get<std::filesystem::path>(v_);
}
const DateTime& Value::as_datetime() const {
    if (!is_datetime()) type_mismatch(*this, "datetime");
    return std::get<DateTime>(v_);
}
const List& Value::as_list() const {
    if (!is_list()) type_mismatch(*this, "list");
    return std::get<List>(v_);
}
List& Value::as_list() {
    if (!is_list()) type_mismatch(*this, "list");
    return std::get<List>(v_);
}
const Map& Value::as_map() const {
    if (!is_map()) type_mismatch(*this, "dict");
    return std::get<Map>(v_);
}
Map& Value::as_map() {
    if (!is_map()) type_mismatch(*this, "dict");
    return std::get<Map>(v_);
}
const Confidential& Value::as_confidential() const {
    if (!is_confidential()) type_mismatch(*this, "Confidential");
    return std::get<Confidential>(v_);
}

bool Value::truthy() const {
    switch (type()) {
        case Type::Null:
            return false;
        case Type::Bool:
            return std::get<bool>(v_);
        case Type::Int:
            return std::get<std::int64_t>(v_) != 0;
        case Type::Real:
            return std::get<double>(v_) != 0.0;
        case Type::Decimal:
            // A Decimal is true when its text holds a nonzero digit: "0.00" is false, "0.01" true.
            return std::get<Decimal>(v_).text.find_first_of("123456789") != std::string::npos;
        case Type::Text:
            return !std::get<std::string>(v_).empty();
        case Type::Path:
            return true;
        case Type::DateTime:
            return true;
        case Type::List:
            return !std::get<List>(v_).empty();
        case Type::Map:
            return !std::get<Map>(v_).empty();
        case Type::Confidential: {
            const auto& c = std::get<Confidential>(v_);
            // The truth of the hidden value, with no inner value counting as false.
            return c.inner && c.inner->truthy();
        }
    }
    return false;
}

std::string Value::str() const {
    switch (type()) {
        case Type::Null:
            return "None";
        case Type::Bool:
            return std::get<bool>(v_) ? "True" : "False";
        case Type::Int:
            return std::to_string(std::get<std::int64_t>(v_));
        case Type::Real:
            return format_real(std::get<double>(v_));
        case Type::Decimal:
            return std::get<Decimal>(v_).text;
        case Type::Text:
            return std::get<std::string>(v_);
        case Type::Path:
            return path_text(std::get<std::filesystem::path>(v_));
        case Type::DateTime:
            return std::get<DateTime>(v_).isoformat(' ');
        case Type::Confidential: {
            const auto& c = std::get<Confidential>(v_);
            // Without a shown form the mask stands in, inside braces for a mapping.
            if (c.shown) return c.shown->str();
            return c.kind == Confidential::Kind::Mapping ? "{********}" : "********";
        }
        case Type::List:
        case Type::Map:
            // Containers have no separate plain form, so str is their repr.
            return repr();
    }
    return {};
}

std::string Value::repr() const {
    switch (type()) {
        case Type::Text:
            return quote_text(std::get<std::string>(v_));
        case Type::Decimal:
            return "Decimal(" + quote_text(std::get<Decimal>(v_).text) + ")";
        case Type::Path:
            return "Path(" + quote_text(path_text(std::get<std::filesystem::path>(v_))) + ")";
        case Type::DateTime:
            return "datetime(" + quote_text(std::get<DateTime>(v_).isoformat()) + ")";
        case Type::Confidential:
            if (const auto& shown = std::get<Confidential>(v_).shown) return shown->repr();
            switch (std::get<Confidential>(v_).kind) {
                case Confidential::Kind::Text:
                    return "ConfidentialStr('********')";
                case Confidential::Kind::Path:
                    return "ConfidentialPath('********')";
                case Confidential::Kind::Mapping:
                    return "{********}";
            }
            return "'********'";
        case Type::List:
        case Type::Map:
            return container_repr(*this);
        default:
            // For None, bool, int and float the repr is the str form.
            return str();
    }
}

std::string Value::pretty(std::size_t width, bool highlight) const {
    return pretty_form(*this, width, highlight);
}

std::string Value::type_name() const {
    return TYPE_NAMES[v_.index()];
}

std::string quote_text(std::string_view text) {
    // Like the usual debug form of texts: single quotes unless the text holds
    // a single quote and no double quote.
    const bool use_double =
        text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos;
    // The text it's gives "it's", while a text holding both quote kinds keeps single quotes and
    // escapes each single one.
    const char q = use_double ? '"' : '\'';
    std::string out(1, q);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c == static_cast<unsigned char>(q)) {
                    out += '\\';
                    out += ch;
                } else if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += ch;  // UTF-8 sequences pass through unchanged
                }
        }
    }
    out += q;
    return out;
}

}  // namespace brix
