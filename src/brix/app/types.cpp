/*
 * Hashes values and paths, implements the two kinds of configuration source, the path-to-source
 * map and the text forms of configuration trees. A path's hash is folded item by item from
 * PATH_HASH_SEED, and CfgSrcDict, the two sources and the path walkers all rely on that.
 * CfgSrcDict keeps its entries in a vector in insertion order, with an open-addressing slot index
 * over them. Each path is stored as its last item plus an id into a shared table of parent paths,
 * which has its own index. Erasing leaves a dead entry and a REMOVED slot until the next rebuild
 * compacts both.
 */
#include "brix/app/types.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "brix/app/process_dict.h"
#include "brix/text/markup_format.h"

namespace brix::app {
namespace {

// The result depends on argument order, so folding the items of a path in a different order
// usually gives a different hash.
std::size_t combine(std::size_t seed, std::size_t hash) {
    return seed ^ (hash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// A separate seed per source kind, so a text source and a file source built from the same string
// tend to hash apart.
constexpr std::size_t TEXT_SOURCE_SEED = 0x54;
constexpr std::size_t FILE_SOURCE_SEED = 0x46;

}  // namespace

// Copies the UTF-8 bytes one by one into a plain string; text_path below does the reverse, so the
// two round-trip.
std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path text_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The kind is mixed into every result, so values that look alike but differ in kind, such as Int 1
// and Bool true, tend to hash apart. Lists and maps hash by length alone, and a confidential value
// by its kind alone; equality comparisons have to tell such values apart.
std::size_t hash_value(const brix::Value& value) {
    const auto type_seed = static_cast<std::size_t>(value.type());
    switch (value.type()) {
        case Value::Type::Null:
            return type_seed;
        case Value::Type::Bool:
            return combine(type_seed, value.as_bool());
        case Value::Type::Int:
            return combine(type_seed, std::hash<std::int64_t>{}(value.as_int()));
        case Value::Type::Real:
            return combine(type_seed, std::hash<double>{}(value.as_real()));
        case Value::Type::Decimal:
            return combine(type_seed, std::hash<std::string>{}(value.as_decimal().text));
        case Value::Type::Text:
            return combine(type_seed, std::hash<std::string>{}(value.as_text()));
        case Value::Type::Path:
            return combine(type_seed, std::filesystem::hash_value(value.as_path()));
        case Value::Type::DateTime:
            return combine(type_seed, std::hash<std::int64_t>{}(value.as_datetime().wall_us));
        case Value::Type::List:
            return combine(type_seed, value.as_list().size());
        case Value::Type::Map:
            return combine(type_seed, value.as_map().size());
        case Value::Type::Confidential:
            return type_seed;
    }
    return type_seed;
}

// Folding a whole path this way gives the same result as CfgPathHash, so a walker can extend the
// hash one item at a time as it descends.
std::size_t extend_path_hash(std::size_t path_hash, const brix::Value& item) {
    return combine(path_hash, hash_value(item));
}

std::size_t CfgPathHash::operator()(const CfgPath& path) const {
    std::size_t hash = PATH_HASH_SEED;
    for (const auto& item : path) hash = extend_path_hash(hash, item);
    return hash;
}

// Pointer equality covers two nulls and a shared object; otherwise both must be set and compare
// equal through the virtual operator.
bool same_source(const ConfigSourcePtr& lhs, const ConfigSourcePtr& rhs) {
    if (lhs == rhs) return true;
    return lhs && rhs && *lhs == *rhs;
}

// ---- TextConfigSource ----------------------------------------------------------

std::string TextConfigSource::repr() const {
    return "TextConfigSource(" + brix::quote_text(text_) + ")";
}

bool TextConfigSource::operator==(const ConfigSource& other) const {
    // The cast fails for any other kind of source, so a text source never equals a file source.
    const auto* text = dynamic_cast<const TextConfigSource*>(&other);
    return text != nullptr && text->text_ == text_;
}

std::size_t TextConfigSource::hash() const {
    return combine(TEXT_SOURCE_SEED, std::hash<std::string>{}(text_));
}

// ---- FileConfigSource ----------------------------------------------------------

namespace {

// ":LINE:COL" written into `buffer`, which it returns the end of.
constexpr std::size_t NUMBER_TEXT_SIZE = std::numeric_limits<std::uint32_t>::digits10 + 1;
constexpr std::size_t POSITION_TEXT_SIZE = 2 * (NUMBER_TEXT_SIZE + 1);
// No terminating null is written; callers build their text from buffer up to the returned end.
char* write_position(char* buffer, std::uint32_t line, std::uint32_t column) {
    // Each number gets room for its longest form, so neither conversion can
    // fail (and the compiler sees that no write runs past the buffer).
    buffer[0] = ':';
    char* const line_end = std::to_chars(buffer + 1, buffer + 1 + NUMBER_TEXT_SIZE, line).ptr;
    line_end[0] = ':';
    return std::to_chars(line_end + 1, line_end + 1 + NUMBER_TEXT_SIZE, column).ptr;
}

}  // namespace

FileConfigSource::FileConfigSource(std::string path, std::optional<std::string> location)
    : shared_(std::make_shared<const Shared>(Shared{std::move(path), std::move(location)})) {}

FileConfigSource::FileConfigSource(const std::filesystem::path& path,
                                   std::optional<std::string> location)
    : FileConfigSource(path_text(path), std::move(location)) {}

std::optional<std::string> FileConfigSource::location() const {
    // A line of 0 means no position is stored, so the location text given at construction
    // (possibly none) is used.
    if (line_ == 0) return shared_->location;
    char buffer[POSITION_TEXT_SIZE];
    return std::string(buffer, write_position(buffer, line_, column_));
}

FileConfigSource FileConfigSource::with_location(std::optional<std::string> location) const {
    return FileConfigSource(shared_->path, std::move(location));
}

FileConfigSource FileConfigSource::at_position(std::uint32_t line, std::uint32_t column) const {
    if (line == 0) return with_location(":0:" + std::to_string(column));
    // Shares the existing path record, so no path text is copied for each leaf.
    return FileConfigSource(shared_, line, column);
}

std::string FileConfigSource::str() const {
    // Without a location, only the path is shown.
    const std::string where = path() + location().value_or("");
    // The path goes in as an argument, so brackets in it are shown, never read as tags.
    return brix::text::markup_format("from [underline blue][link=editfile://{0}]{0}[/link][/]",
                                     brix::List{where});
}

std::string FileConfigSource::repr() const {
    std::string out = "FileConfigSource(path=" + brix::quote_text(path());
    if (const std::optional<std::string> where = location())
        out += ", location=" + brix::quote_text(*where);
    return out + ")";
}

bool FileConfigSource::operator==(const ConfigSource& other) const {
    const auto* file = dynamic_cast<const FileConfigSource*>(&other);
    if (file == nullptr || file->path() != path()) return false;
    // When both sides hold positions, the numbers are compared. Otherwise the location texts are
    // compared, so a position at 3, 4 equals a source whose location was given as the text ":3:4".
    if (line_ != 0 && file->line_ != 0) return line_ == file->line_ && column_ == file->column_;
    return file->location() == location();
}

std::size_t FileConfigSource::hash() const {
    const std::size_t seed = combine(FILE_SOURCE_SEED, std::hash<std::string>{}(path()));
    // Hashes the formatted ":LINE:COL" text instead of the numbers, so it matches a source that
    // holds the same location as text, as operator== requires.
    if (line_ != 0) {
        char buffer[POSITION_TEXT_SIZE];
        const std::string_view where(
            buffer, static_cast<std::size_t>(write_position(buffer, line_, column_) - buffer));
        return combine(seed, std::hash<std::string_view>{}(where));
    }
    // A file source with no location hashes by its path alone.
    return shared_->location ? combine(seed, std::hash<std::string>{}(*shared_->location)) : seed;
}

// ---- CfgSrcDict ----------------------------------------------------------------

namespace {

// Spreads a hash over the low bits that pick a slot.
std::size_t slot_mix(std::size_t hash) {
    // Slots are chosen by masking the low bits, so the high bits are folded down first.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

// Slot counts are always powers of two, starting at this one, so that `size - 1` works as a mask.
constexpr std::size_t MIN_SLOTS = 16;

}  // namespace

CfgSrcDict::CfgSrcDict(std::initializer_list<std::pair<CfgPath, ConfigSourcePtr>> entries) {
    for (const auto& [path, source] : entries) set(path, source);
}

void CfgSrcDict::reserve(std::size_t entries) {
    stored_.reserve(entries);
    // Picks the smallest power of two, at least MIN_SLOTS, that keeps `entries` within three
    // quarters. For 100 entries 128 gives 384 < 404, so 256 slots. The index never shrinks here.
    std::size_t wanted = MIN_SLOTS;
    while (wanted * 3 < entries * 4 + 4) wanted *= 2;
    if (wanted > slots_.size()) rebuild(wanted);
}

bool CfgSrcDict::holds(const Stored& entry, const CfgPath& path) const {
    // Only the empty path is stored without a parent.
    if (entry.parent == NO_PARENT) return path.empty();
    if (path.empty() || !(entry.item == path.back())) return false;
    const CfgPath& parent = parents_[entry.parent].path;
    return parent.size() == path.size() - 1 &&
           std::equal(parent.begin(), parent.end(), path.begin());
}

// Probes linearly from the mixed hash. REMOVED slots are skipped and an EMPTY slot ends the
// search; the load limit guarantees an EMPTY slot exists. The 32-bit hash part is compared first,
// then the full hash, then the path. An unallocated index returns 0, which equals slots_.size():
// not found.
std::size_t CfgSrcDict::slot_of(const CfgPath& path, std::size_t hash) const {
    if (slots_.empty()) return 0;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slot_mix(hash) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.index == EMPTY) return slots_.size();
        if (slot.index != REMOVED && slot.hash_part == hash_part(hash) &&
            stored_[slot.index].hash == hash && holds(stored_[slot.index], path))
            return i;
    }
}

std::uint32_t CfgSrcDict::parent_of(const CfgPath& path, std::size_t length, std::size_t hash) {
    const auto is_parent = [&](std::uint32_t id) {
        const Parent& parent = parents_[id];
        return parent.hash == hash && parent.path.size() == length &&
               std::equal(parent.path.begin(), parent.path.end(), path.begin());
    };
    // The previous parent is tried first, because consecutive calls usually come from siblings.
    if (last_parent_ != NO_PARENT && is_parent(last_parent_)) return last_parent_;
    // At most three quarters of the slots in use.
    if ((parents_.size() + 1) * 4 > parent_slots_.size() * 3)
        rebuild_parent_index(std::max(MIN_SLOTS, parent_slots_.size() * 2));
    const std::size_t mask = parent_slots_.size() - 1;
    std::size_t i = slot_mix(hash) & mask;
    for (;; i = (i + 1) & mask) {
        const Slot& slot = parent_slots_[i];
        if (slot.index == EMPTY) break;
        if (slot.hash_part == hash_part(hash) && is_parent(slot.index))
            return last_parent_ = slot.index;
    }
    // Ids must stay below the values EMPTY and REMOVED, which slots use as markers.
    if (parents_.size() >= REMOVED) throw std::length_error("too many configuration paths");
    last_parent_ = static_cast<std::uint32_t>(parents_.size());
    parents_.push_back(
        Parent{CfgPath(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length)), hash});
    parent_slots_[i] = Slot{hash_part(hash), last_parent_};
    return last_parent_;
}

// Parents are never removed, so reinsertion needs no tombstone handling.
void CfgSrcDict::rebuild_parent_index(std::size_t slot_count) {
    parent_slots_.assign(slot_count, Slot{});
    const std::size_t mask = slot_count - 1;
    for (std::size_t index = 0; index < parents_.size(); ++index) {
        std::size_t i = slot_mix(parents_[index].hash) & mask;
        while (parent_slots_[i].index != EMPTY) i = (i + 1) & mask;
        parent_slots_[i] = Slot{hash_part(parents_[index].hash), static_cast<std::uint32_t>(index)};
    }
}

// The pointer goes into stored_ and does not outlive any later insertion, rebuild or clear.
const ConfigSourcePtr* CfgSrcDict::find(const CfgPath& path, std::size_t hash) const {
    const std::size_t slot = slot_of(path, hash);
    return slot < slots_.size() ? &stored_[slots_[slot].index].source : nullptr;
}

ConfigSourcePtr CfgSrcDict::at(const CfgPath& path, std::size_t hash) const {
    if (const ConfigSourcePtr* source = find(path, hash)) return *source;
    // The message is the quoted formatted path, such as "'ports[80]'", and the key is the path's
    // items as a list.
    throw KeyError(brix::quote_text(format_path(path)), brix::List(path.begin(), path.end()));
}

void CfgSrcDict::set(const CfgPath& path, ConfigSourcePtr source) {
    set(path, std::move(source), CfgPathHash{}(path));
}

void CfgSrcDict::set(const CfgPath& path, ConfigSourcePtr source, std::size_t hash) {
    // The empty path is stored as a parentless entry with a null item.
    if (path.empty()) return put(NO_PARENT, brix::Value(), std::move(source), hash);
    std::size_t parent_hash = PATH_HASH_SEED;
    // Folds every item except the last, which gives the parent's hash the same way CfgPathHash
    // would.
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        parent_hash = extend_path_hash(parent_hash, path[i]);
    set(path, std::move(source), hash, parent_hash);
}

void CfgSrcDict::set(const CfgPath& path, ConfigSourcePtr source, std::size_t hash,
                     std::size_t parent_hash) {
    // Requires a non-empty path; the parent is the path without its last item.
    put(parent_of(path, path.size() - 1, parent_hash), path.back(), std::move(source), hash);
}

void CfgSrcDict::put(std::uint32_t parent, brix::Value item, ConfigSourcePtr source,
                     std::size_t hash) {
    // At most three quarters of the slots in use, removed ones included.
    if ((live_ + removed_slots_ + 1) * 4 > slots_.size() * 3) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t free_slot = slots_.size();
    std::size_t i = slot_mix(hash) & mask;
    for (;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.index == EMPTY) break;
        // The first tombstone is remembered for reuse, but probing continues to EMPTY in case the
        // path already sits further along.
        if (slot.index == REMOVED) {
            if (free_slot == slots_.size()) free_slot = i;
            continue;
        }
        Stored& entry = stored_[slot.index];
        // Parents are kept once each, so equal paths have the same parent.
        if (slot.hash_part == hash_part(hash) && entry.hash == hash && entry.parent == parent &&
            entry.item == item) {
            // A replaced entry keeps its place in stored_, and so its insertion order.
            entry.source = std::move(source);
            return;
        }
    }
    // A new entry is appended, so a path that was erased and then set again goes to the end of the
    // order.
    if (free_slot == slots_.size()) {
        free_slot = i;
    } else {
        --removed_slots_;
    }
    slots_[free_slot] = Slot{hash_part(hash), static_cast<std::uint32_t>(stored_.size())};
    stored_.push_back(Stored{std::move(item), std::move(source), hash, parent, true});
    ++live_;
}

std::optional<std::size_t> CfgSrcDict::position_of(const CfgPath& path, std::size_t hash) const {
    const std::size_t slot = slot_of(path, hash);
    if (slot >= slots_.size()) return std::nullopt;
    return slots_[slot].index;
}

void CfgSrcDict::take(CfgSrcDict& from, std::size_t position) {
    // at() throws std::out_of_range for a position past the end.
    Stored& entry = from.stored_.at(position);
    if (entry.parent == NO_PARENT)
        return put(NO_PARENT, brix::Value(), std::move(entry.source), entry.hash);
    const Parent& parent = from.parents_[entry.parent];
    // The source's parent path and stored hashes locate or create the matching parent here, so
    // nothing is rehashed.
    put(parent_of(parent.path, parent.path.size(), parent.hash), std::move(entry.item),
        std::move(entry.source), entry.hash);
}

bool CfgSrcDict::erase(const CfgPath& path) {
    const std::size_t slot = slot_of(path, CfgPathHash{}(path));
    if (slot >= slots_.size()) return false;
    // The entry stays in stored_ as dead, so positions of other entries are kept until the next
    // rebuild. Its item and source are released now, while its parent record remains.
    Stored& entry = stored_[slots_[slot].index];
    entry.live = false;
    entry.item = brix::Value();
    entry.source = nullptr;
    // A tombstone rather than EMPTY, so probes for other paths that passed this slot still reach
    // them.
    slots_[slot].index = REMOVED;
    ++removed_slots_;
    --live_;
    return true;
}

// Parents are dropped as well, which invalidates every parent id and every position handle.
void CfgSrcDict::clear() {
    stored_.clear();
    slots_.clear();
    live_ = 0;
    removed_slots_ = 0;
    parents_.clear();
    parent_slots_.clear();
    last_parent_ = NO_PARENT;
}

void CfgSrcDict::grow() {
    std::size_t wanted = MIN_SLOTS;
    while (wanted * 3 < (live_ + 1) * 4 * 2) wanted *= 2;
    rebuild(std::max(wanted, slots_.size()));
}

void CfgSrcDict::rebuild(std::size_t slot_count) {
    // Compaction removes dead entries and moves the survivors, so earlier position handles stop
    // being valid.
    if (live_ != stored_.size()) {
        std::erase_if(stored_, [](const Stored& entry) { return !entry.live; });
    }
    // Entry indexes must fit below the EMPTY and REMOVED markers.
    if (stored_.size() >= REMOVED) throw std::length_error("too many configuration source entries");
    slots_.assign(slot_count, Slot{});
    removed_slots_ = 0;
    const std::size_t mask = slot_count - 1;
    for (std::size_t index = 0; index < stored_.size(); ++index) {
        std::size_t i = slot_mix(stored_[index].hash) & mask;
        while (slots_[i].index != EMPTY) i = (i + 1) & mask;
        slots_[i] = Slot{hash_part(stored_[index].hash), static_cast<std::uint32_t>(index)};
    }
}

// Rebuilds each full path from its shared parent plus its last item; the empty path's entry yields
// an empty path.
std::vector<std::pair<CfgPath, ConfigSourcePtr>> CfgSrcDict::entries() const {
    std::vector<std::pair<CfgPath, ConfigSourcePtr>> out;
    out.reserve(live_);
    for (const Stored& entry : stored_) {
        if (!entry.live) continue;
        CfgPath path;
        if (entry.parent != NO_PARENT) {
            const CfgPath& parent = parents_[entry.parent].path;
            path.reserve(parent.size() + 1);
            path.insert(path.end(), parent.begin(), parent.end());
            path.push_back(entry.item);
        }
        out.emplace_back(std::move(path), entry.source);
    }
    return out;
}

// With equal sizes and unique paths, finding every one of our entries in `other` means both hold
// the same set.
bool CfgSrcDict::operator==(const CfgSrcDict& other) const {
    if (size() != other.size()) return false;
    for (auto& [path, source] : entries()) {
        const ConfigSourcePtr* theirs = other.find(path);
        if (theirs == nullptr || !same_source(source, *theirs)) return false;
    }
    return true;
}

namespace detail {

std::size_t SourceDict::size() const {
    // Both throw because one source answers for every path, so there is no finite set of entries
    // to count or list.
    throw NotImplementedError("a single source standing for every path has no size");
}

std::vector<std::pair<CfgPath, ConfigSourcePtr>> SourceDict::entries() const {
    throw NotImplementedError("a single source standing for every path has no entries to list");
}

}  // namespace detail

// ---- ConfigDict ----------------------------------------------------------------

ConfigDict::ConfigDict(brix::Map dct, std::shared_ptr<CfgSrcDict> src)
    : source(src ? std::move(src) : std::make_shared<CfgSrcDict>()), tree_(std::move(dct)) {}

// A null `src` shares `dct`'s source map instead of copying it, and the confidential flag goes
// along with the entries.
ConfigDict::ConfigDict(const ConfigDict& dct, std::shared_ptr<CfgSrcDict> src)
    : source(src ? std::move(src) : dct.source),
      confidential_(dct.confidential_),
      tree_(dct.tree_) {}

brix::Value ConfigDict::to_value() const {
    // A confidential tree travels as a confidential mapping, so its entries stay hidden inside
    // other trees.
    if (!confidential_) return tree_;
    return brix::Value::confidential(tree_, brix::Confidential::Kind::Mapping);
}

std::string ConfigDict::str() const {
    return confidential_ ? "{********}" : tree_.str();
}

std::string ConfigDict::repr() const {
    return confidential_ ? "{********}" : tree_.repr();
}

}  // namespace brix::app
