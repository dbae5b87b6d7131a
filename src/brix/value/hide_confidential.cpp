#include "brix/value/hide_confidential.h"

#include <filesystem>
#include <string>

namespace brix {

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
        case Value::Type::Map: {
            Map hidden;
            for (const auto& entry : value.as_map()) {
                hidden.set(hide_confidential(entry.key), hide_confidential(entry.value));
            }
            return hidden;
        }
        default:
            return value;
    }
}

}  // namespace brix
