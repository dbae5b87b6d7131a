// The field map of a mapping or a record, and masking of records field by
// field.
//
// A record type takes part by offering two functions that argument-dependent
// lookup finds (declare them beside the type):
//
//   brix::Map record_fields(const T& record);   // fields by name, in order;
//                                               // nested records as maps
//   T record_from_fields(std::type_identity<T>, const brix::Map& fields);
//
// The first is enough for safe_as_dict and as_dict; masking needs both.
#pragma once

#include <optional>
#include <string>
#include <type_traits>

#include "brix/app/types.h"
#include "brix/errors/error.h"
#include "brix/text/class_name.h"
#include "brix/value/hide_confidential.h"
#include "brix/value/value.h"

namespace brix::app {

// A type whose fields can be read as a map.
template <typename T>
concept FieldRecord = requires(const T& record) {
    { record_fields(record) } -> std::convertible_to<brix::Map>;
};

// A record that can also be built again from such a map.
template <typename T>
concept RebuildableRecord = FieldRecord<T> && requires(const brix::Map& fields) {
    { record_from_fields(std::type_identity<T>{}, fields) } -> std::same_as<T>;
};

// The field map of `obj`: a new map with the entries of a mapping (a
// brix::Map, a mapping Value or a ConfigDict), the fields of a record, or
// nothing for anything else. A confidential mapping gives nothing: its
// entries are not to be read out.
template <typename T>
std::optional<brix::Map> safe_as_dict(const T& obj) {
    if constexpr (std::is_same_v<T, brix::Map>) {
        return obj;
    } else if constexpr (std::is_base_of_v<ConfigDict, T>) {
        if (obj.is_confidential()) return std::nullopt;
        return obj.map();
    } else if constexpr (std::is_same_v<T, brix::Value>) {
        if (obj.is_map()) return obj.as_map();
        return std::nullopt;
    } else if constexpr (FieldRecord<T>) {
        return brix::Map(record_fields(obj));
    } else {
        return std::nullopt;
    }
}

namespace detail {

// The text form used in as_dict's message: a value's own, a record's type
// name with its fields in their debug forms.
template <typename T>
std::string as_dict_subject(const T& obj) {
    if constexpr (std::is_base_of_v<ConfigDict, T>) {
        return obj.str();
    } else if constexpr (FieldRecord<T>) {
        std::string text = brix::text::class_name<T>() + "(";
        bool first = true;
        for (const auto& entry : brix::Map(record_fields(obj))) {
            if (!first) text += ", ";
            first = false;
            text += entry.key.str() + "=" + entry.value.repr();
        }
        return text + ")";
    } else if constexpr (std::is_constructible_v<brix::Value, const T&>) {
        return brix::Value(obj).str();
    } else {
        return brix::text::class_name<T>();
    }
}

}  // namespace detail

// Like safe_as_dict, but throws brix::ValueError "Cannot get dictionary
// from {obj}" when there is no map or the map is empty.
template <typename T>
brix::Map as_dict(const T& obj) {
    std::optional<brix::Map> fields = safe_as_dict(obj);
    if (!fields || fields->empty())
        throw brix::ValueError("Cannot get dictionary from " + detail::as_dict_subject(obj));
    return std::move(*fields);
}

// A new record of the same type with every confidential part of its fields
// hidden (see brix::hide_confidential); `record` is not changed.
template <RebuildableRecord T>
T hide_confidential(const T& record) {
    const brix::Value masked =
        brix::hide_confidential(brix::Value(brix::Map(record_fields(record))));
    return record_from_fields(std::type_identity<T>{}, masked.as_map());
}

}  // namespace brix::app
