#include "brix/app/types.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "brix/app/process_dict.h"
#include "brix/text/markup_format.h"

namespace brix::app {
namespace {

std::size_t combine(std::size_t seed, std::size_t hash) {
    return seed ^ (hash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

constexpr std::size_t TEXT_SOURCE_SEED = 0x54;
constexpr std::size_t FILE_SOURCE_SEED = 0x46;

}  // namespace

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

std::size_t CfgPathHash::operator()(const CfgPath& path) const {
    std::size_t seed = path.size();
    for (const auto& item : path) seed = combine(seed, hash_value(item));
    return seed;
}

bool same_source(const ConfigSourcePtr& lhs, const ConfigSourcePtr& rhs) {
    if (lhs == rhs) return true;
    return lhs && rhs && *lhs == *rhs;
}

// ---- TextConfigSource ----------------------------------------------------------

std::string TextConfigSource::repr() const {
    return "TextConfigSource(" + brix::quote_text(text_) + ")";
}

bool TextConfigSource::operator==(const ConfigSource& other) const {
    const auto* text = dynamic_cast<const TextConfigSource*>(&other);
    return text != nullptr && text->text_ == text_;
}

std::size_t TextConfigSource::hash() const {
    return combine(TEXT_SOURCE_SEED, std::hash<std::string>{}(text_));
}

// ---- FileConfigSource ----------------------------------------------------------

FileConfigSource::FileConfigSource(std::string path, std::optional<std::string> location)
    : path_(std::make_shared<const std::string>(std::move(path))), location_(std::move(location)) {}

FileConfigSource::FileConfigSource(const std::filesystem::path& path,
                                   std::optional<std::string> location)
    : FileConfigSource(path.string(), std::move(location)) {}

FileConfigSource FileConfigSource::with_location(std::optional<std::string> location) const {
    return FileConfigSource(path_, std::move(location));
}

std::string FileConfigSource::str() const {
    const std::string where = *path_ + location_.value_or("");
    // The path goes in as an argument, so brackets in it are shown, never read as tags.
    return brix::text::markup_format("from [underline blue][link=editfile://{0}]{0}[/link][/]",
                                     brix::List{where});
}

std::string FileConfigSource::repr() const {
    std::string out = "FileConfigSource(path=" + brix::quote_text(*path_);
    if (location_) out += ", location=" + brix::quote_text(*location_);
    return out + ")";
}

bool FileConfigSource::operator==(const ConfigSource& other) const {
    const auto* file = dynamic_cast<const FileConfigSource*>(&other);
    return file != nullptr && *file->path_ == *path_ && file->location_ == location_;
}

std::size_t FileConfigSource::hash() const {
    std::size_t seed = combine(FILE_SOURCE_SEED, std::hash<std::string>{}(*path_));
    return location_ ? combine(seed, std::hash<std::string>{}(*location_)) : seed;
}

// ---- CfgSrcDict ----------------------------------------------------------------

CfgSrcDict::CfgSrcDict(std::initializer_list<std::pair<CfgPath, ConfigSourcePtr>> entries) {
    for (const auto& [path, source] : entries) set(path, source);
}

const ConfigSourcePtr* CfgSrcDict::find(const CfgPath& path) const {
    const auto it = slots_.find(path);
    return it == slots_.end() ? nullptr : &it->second.source;
}

ConfigSourcePtr CfgSrcDict::at(const CfgPath& path) const {
    if (const ConfigSourcePtr* source = find(path)) return *source;
    throw KeyError(brix::quote_text(format_path(path)), brix::List(path.begin(), path.end()));
}

void CfgSrcDict::set(CfgPath path, ConfigSourcePtr source) {
    auto [it, inserted] = slots_.try_emplace(std::move(path), Slot{nullptr, next_order_});
    if (inserted) ++next_order_;
    it->second.source = std::move(source);
}

bool CfgSrcDict::erase(const CfgPath& path) {
    return slots_.erase(path) != 0;
}

std::vector<std::pair<CfgPath, ConfigSourcePtr>> CfgSrcDict::entries() const {
    std::vector<const decltype(slots_)::value_type*> ordered;
    ordered.reserve(slots_.size());
    for (const auto& slot : slots_) ordered.push_back(&slot);
    std::sort(ordered.begin(), ordered.end(),
              [](const auto* a, const auto* b) { return a->second.order < b->second.order; });
    std::vector<std::pair<CfgPath, ConfigSourcePtr>> out;
    out.reserve(ordered.size());
    for (const auto* slot : ordered) out.emplace_back(slot->first, slot->second.source);
    return out;
}

bool CfgSrcDict::operator==(const CfgSrcDict& other) const {
    if (size() != other.size()) return false;
    for (const auto& [path, slot] : slots_) {
        const ConfigSourcePtr* theirs = other.find(path);
        if (theirs == nullptr || !same_source(slot.source, *theirs)) return false;
    }
    return true;
}

namespace detail {

std::size_t SourceDict::size() const {
    throw NotImplementedError("a single source standing for every path has no size");
}

std::vector<std::pair<CfgPath, ConfigSourcePtr>> SourceDict::entries() const {
    throw NotImplementedError("a single source standing for every path has no entries to list");
}

}  // namespace detail

// ---- ConfigDict ----------------------------------------------------------------

ConfigDict::ConfigDict(brix::Map dct, std::shared_ptr<CfgSrcDict> src)
    : source(src ? std::move(src) : std::make_shared<CfgSrcDict>()), tree_(std::move(dct)) {}

ConfigDict::ConfigDict(const ConfigDict& dct, std::shared_ptr<CfgSrcDict> src)
    : source(src ? std::move(src) : dct.source),
      confidential_(dct.confidential_),
      tree_(dct.tree_) {}

brix::Value ConfigDict::to_value() const {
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
