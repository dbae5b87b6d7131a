#include "brix/value/hide_confidential.h"

#include <filesystem>
#include <string>
#include <vector>

namespace brix {

namespace {

// The hidden form of a confidential key, made distinct from every key of
// `map` and every key in `hidden` so far: two secret keys masked alike
// would otherwise fold two entries into one. A number tells them apart
// ("******** (2)"), which shows how many there are and nothing more.
Value distinct_hidden_key(const Value& key, const Map& map, const std::vector<MapEntry>& hidden) {
    const Value masked = hide_confidential(key);
    const auto taken = [&](const Value& candidate) {
        if (map.contains(candidate)) return true;
        for (const MapEntry& entry : hidden)
            if (entry.key == candidate) return true;
        return false;
    };
    Value candidate = masked;
    for (int number = 2; taken(candidate); ++number)
        candidate = Value(masked.str() + " (" + std::to_string(number) + ")");
    return candidate;
}

Map hide_in_map(const Map& map) {
    std::vector<MapEntry> hidden;
    hidden.reserve(map.size());
    for (const auto& entry : map) {
        Value key =
            entry.key.is_confidential() ? distinct_hidden_key(entry.key, map, hidden) : entry.key;
        hidden.push_back({std::move(key), hide_confidential(entry.value)});
    }
    // Plain keys are the map's own, and masked ones were made distinct.
    return Map(std::move(hidden));
}

}  // namespace

brix::Value hide_confidential(const brix::Value& value) {
    switch (value.type()) {
        case Value::Type::Confidential:
            if (const auto& shown = value.as_confidential().shown) return *shown;
            switch (value.as_confidential().kind) {
                case Confidential::Kind::Path:
                    return Value(std::filesystem::path(CONFIDENTIAL_MASK));
                case Confidential::Kind::Mapping:
                    return Value(std::string("{") + CONFIDENTIAL_MASK + "}");
                case Confidential::Kind::Text:
                    break;
            }
            return Value(CONFIDENTIAL_MASK);
        case Value::Type::List: {
            List hidden;
            hidden.reserve(value.as_list().size());
            for (const auto& item : value.as_list()) hidden.push_back(hide_confidential(item));
            return hidden;
        }
        case Value::Type::Map:
            return hide_in_map(value.as_map());
        default:
            return value;
    }
}

}  // namespace brix
