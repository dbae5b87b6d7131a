#include "valdex/manifest/manifest_reader.h"

#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "brix/json/sax.h"
#include "valdex/manifest/json_io.h"
#include "valdex/manifest/record_fields.h"

namespace valdex {

namespace {

using brix::Value;
using detail::Field;

// The field the reader streams into the record instead of taking it whole.
constexpr std::string_view BINARIES = "binaries";

// What the fields of one record came to, met in the order of the text and
// judged in the order of the record, the way the converter judges a tree.
template <typename Record>
class FieldStates {
  public:
    FieldStates() : met_(fields().size()), faults_(fields().size()) {}

    // Forgets everything, for the next record of the kind.
    void reset() {
        met_.assign(met_.size(), false);
        faults_.assign(faults_.size(), nullptr);
        unknown_.clear();
        first_extra_.reset();
    }

    // The field `key` names, or nullptr for a key the record does not have;
    // refuses a key that this record gave before.
    const Field<Record>* meet(const std::string& key) {
        for (std::size_t i = 0; i < fields().size(); ++i) {
            if (key != fields()[i].key) continue;
            if (met_[i]) brix::json::refuse_duplicate_key(key);
            met_[i] = true;
            return &fields()[i];
        }
        if (!unknown_.insert(key).second) brix::json::refuse_duplicate_key(key);
        if (!first_extra_) first_extra_ = key;
        return nullptr;
    }

    // Inside a catch block: `field` did not read, for the reason being handled.
    void failed(const Field<Record>& field) {
        try {
            detail::rethrow_at(std::string(".") + field.key);
        } catch (...) {
            faults_[static_cast<std::size_t>(&field - fields().data())] = std::current_exception();
        }
    }

    // Throws the fault the converter reports first: the first field, in the
    // record's order, that is missing or did not read, then an extra key.
    void check() const {
        for (std::size_t i = 0; i < fields().size(); ++i) {
            if (!met_[i]) throw detail::missing_key(fields()[i].key);
            if (faults_[i]) std::rethrow_exception(faults_[i]);
        }
        if (first_extra_) throw detail::extra_key(Value(*first_extra_));
    }

  private:
    static std::span<const Field<Record>> fields() { return detail::record_fields<Record>(); }

    std::vector<bool> met_;
    std::vector<std::exception_ptr> faults_;
    std::unordered_set<std::string> unknown_;  // keys the record does not have
    std::optional<std::string> first_extra_;
};

// Builds a T from the parser's events. The record, "binaries" and each of
// its members are read as they come; every other value is built whole by a
// ValueBuilder (so that it reads as the converter's tree does) and handed to
// its field's reader. Faults of the data are kept until the text has been
// read to its end, because a fault of the JSON text wins over them.
template <typename T>
class RecordReader : public nlohmann::json_sax<nlohmann::json> {
  public:
    // The record, after the parser went through the whole text (`parsed`).
    T take_record(bool parsed) {
        if (!parsed) throw brix::ValueError("Invalid JSON: the parser stopped early");
        if (document_fault_) std::rethrow_exception(document_fault_);
        try {
            fields_.check();
        } catch (const brix::Error&) {
            detail::rethrow_at(detail::record_name<T>());
        }
        return std::move(record_);
    }

    bool null() override {
        return take_value([](auto& b) { return b.null(); });
    }
    bool boolean(bool v) override {
        return take_value([&](auto& b) { return b.boolean(v); });
    }
    bool number_integer(number_integer_t v) override {
        return take_value([&](auto& b) { return b.number_integer(v); });
    }
    bool number_unsigned(number_unsigned_t v) override {
        return take_value([&](auto& b) { return b.number_unsigned(v); });
    }
    bool number_float(number_float_t v, const string_t& text) override {
        return take_value([&](auto& b) { return b.number_float(v, text); });
    }
    bool string(string_t& v) override {
        return take_value([&](auto& b) { return b.string(v); });
    }
    bool binary(binary_t&) override { return false; }  // never produced from JSON text
    bool start_array(std::size_t n) override {
        return take_value([&](auto& b) { return b.start_array(n); });
    }
    bool end_array() override {
        return take_value([](auto& b) { return b.end_array(); });
    }

    bool start_object(std::size_t n) override {
        if (value_ || !opens_level()) return take_value([&](auto& b) { return b.start_object(n); });
        ++level_;
        if (level_ == MEMBER) {
            member_fields_.reset();
            member_ = FileInfo{};
        }
        next_ = Role::Key;
        return true;
    }

    bool key(string_t& key) override {
        if (value_) return value_->key(key);
        switch (level_) {
            case RECORD:
                field_ = fields_.meet(key);
                if (!field_)
                    next_ = Role::Ignored;
                else if (std::string_view(field_->key) == BINARIES)
                    next_ = Role::Binaries;
                else
                    next_ = Role::Field;
                break;
            case BINARIES_LEVEL:
                meet_member(key);
                next_ = Role::Member;
                break;
            default:
                member_field_ = member_fields_.meet(key);
                next_ = member_field_ ? Role::MemberField : Role::Ignored;
                break;
        }
        return true;
    }

    bool end_object() override {
        if (value_) return take_value([](auto& b) { return b.end_object(); });
        if (level_ == MEMBER) end_member();
        --level_;
        next_ = Role::Key;
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        brix::json::refuse_invalid_json(e);
    }

  private:
    // How deeply the reader is inside the objects it reads itself.
    enum Level { DOCUMENT, RECORD, BINARIES_LEVEL, MEMBER };
    // What the next value is.
    enum class Role { Document, Key, Field, Binaries, Member, MemberField, Ignored };

    // Whether an object in the next value's place is read as it comes.
    bool opens_level() const {
        return next_ == Role::Document || next_ == Role::Binaries || next_ == Role::Member;
    }

    // Passes an event of a value built whole to its builder, and the value
    // to its reader once it is complete.
    template <typename Event>
    bool take_value(Event&& event) {
        if (!value_) value_.emplace(LOAD_OPTIONS, static_cast<std::size_t>(level_));
        event(*value_);
        if (!value_->has_result()) return true;
        const Value value = value_->take_result();
        value_.reset();
        read(value);
        next_ = Role::Key;
        return true;
    }

    void read(const Value& value) {
        switch (next_) {
            case Role::Document:
                try {
                    structure<T>(value);  // refuses what is no object, as the converter does
                } catch (const brix::Error&) {
                    document_fault_ = std::current_exception();
                }
                break;
            case Role::Field:
            case Role::Binaries:  // no object: its reader refuses it
                read_field(value);
                break;
            case Role::Member:
                if (!binaries_fault_) read_member_value(value);
                break;
            case Role::MemberField:
                read_member_field(value);
                break;
            case Role::Key:
            case Role::Ignored:
                break;
        }
    }

    void read_field(const Value& value) {
        try {
            field_->read(record_, value);
        } catch (const brix::Error&) {
            fields_.failed(*field_);
        }
    }

    void read_member_field(const Value& value) {
        try {
            member_field_->read(member_, value);
        } catch (const brix::Error&) {
            member_fields_.failed(*member_field_);
        }
    }

    // A member of "binaries" that is no object.
    void read_member_value(const Value& value) {
        try {
            in_member([&] { detail::record_from<FileInfo>(value); });
        } catch (const brix::Error&) {
            fail_binaries();
        }
    }

    // The key of the next member of "binaries". A key given twice is a fault
    // of the JSON text, found here by the path the key names: the key of the
    // entry listing that path, if any, is the only one it can repeat.
    void meet_member(const std::string& key) {
        if (binaries_fault_ && !keys_after_fault_.insert(key).second)
            brix::json::refuse_duplicate_key(key);
        member_key_ = key;
        member_path_fault_ = nullptr;
        try {
            member_path_ = brix::RelPath(key).str();
        } catch (const brix::Error&) {
            member_path_fault_ = std::current_exception();
            return;
        }
        if (!record_.binaries.find(ListedPath(member_path_))) return;
        const auto spelt = unlike_paths_.find(member_path_);
        if ((spelt == unlike_paths_.end() ? member_path_ : spelt->second) == key)
            brix::json::refuse_duplicate_key(key);
    }

    void end_member() {
        if (binaries_fault_) return;
        try {
            in_member([&] {
                member_fields_.check();
                detail::count_size(total_size_, member_.size);
                if (member_path_fault_) std::rethrow_exception(member_path_fault_);
                record_.binaries.add(ListedPath(member_path_), std::move(member_));
            });
        } catch (const brix::Error&) {
            fail_binaries();
            return;
        }
        if (member_key_ != member_path_) unlike_paths_.emplace(member_path_, member_key_);
    }

    // Runs `read`, placing its faults at the current member.
    template <typename Read>
    void in_member(Read&& read) {
        try {
            read();
        } catch (const brix::Error&) {
            detail::rethrow_at(detail::member_segment(Value(member_key_)));
        }
    }

    // Inside a catch block: the current member is the first that does not
    // read, which makes "binaries" fail. Later members are no longer kept,
    // only their keys, to find one given twice.
    void fail_binaries() {
        fields_.failed(*binaries_field());
        binaries_fault_ = true;
        keys_after_fault_.insert(member_key_);
    }

    static const Field<T>* binaries_field() {
        for (const Field<T>& field : detail::record_fields<T>())
            if (std::string_view(field.key) == BINARIES) return &field;
        return nullptr;
    }

    T record_;
    FieldStates<T> fields_;
    const Field<T>* field_ = nullptr;  // the field whose value comes next
    int level_ = DOCUMENT;
    Role next_ = Role::Document;
    // The builder of the value being taken whole, while there is one.
    std::optional<brix::json::ValueBuilder> value_;
    // The top-level value is no object.
    std::exception_ptr document_fault_;

    // The member of "binaries" being read.
    std::string member_key_;
    // The text form of the path its key names, or why the key names none.
    std::string member_path_;
    std::exception_ptr member_path_fault_;
    FileInfo member_;
    FieldStates<FileInfo> member_fields_;
    const Field<FileInfo>* member_field_ = nullptr;
    std::int64_t total_size_ = 0;
    // The keys of kept members that differ from their path's text form, by
    // that form ("a\\b" listing "a/b").
    std::unordered_map<std::string, std::string> unlike_paths_;
    // After the first member that does not read: the keys from it on.
    bool binaries_fault_ = false;
    std::unordered_set<std::string> keys_after_fault_;
};

}  // namespace

template <typename T>
T read_record(std::string_view json_text) {
    RecordReader<T> reader;
    const bool parsed = nlohmann::json::sax_parse(json_text, &reader);
    return reader.take_record(parsed);
}

template <typename T>
T read_record(const std::filesystem::path& path) {
    RecordReader<T> reader;
    const bool parsed = brix::json::parse_file(path, reader);
    return reader.take_record(parsed);
}

template Manifest read_record<Manifest>(std::string_view);
template installer::Manifest read_record<installer::Manifest>(std::string_view);
template Manifest read_record<Manifest>(const std::filesystem::path&);
template installer::Manifest read_record<installer::Manifest>(const std::filesystem::path&);

}  // namespace valdex
