/*
 * Checks that as_dict and safe_as_dict give the fields of maps, config dicts and records and
 * refuse other values, and that hide_confidential masks the secret fields of a record, nested
 * records included. The test records take part through the record_fields and record_from_fields
 * overloads written beside them. Where as_dict throws a ValueError, safe_as_dict answers with no
 * result.
 */
#include "brix/app/as_dict.h"

#include <gtest/gtest.h>

#include <string>

#include "support/expect_throw.h"

namespace brix::app {
namespace {

struct Endpoint {
    std::string host;
    // A Value rather than a string, so that it can hold a confidential value.
    brix::Value password;
    bool operator==(const Endpoint&) const = default;
};

struct Login {
    std::string user;
    brix::Value token;
    Endpoint endpoint;
    int retries = 0;
    bool operator==(const Login&) const = default;
};

// Its record_fields gives an empty map, which as_dict refuses.
struct Empty {};

brix::Map record_fields(const Endpoint& e) {
    return {{"host", e.host}, {"password", e.password}};
}
Endpoint record_from_fields(std::type_identity<Endpoint>, const brix::Map& fields) {
    return {fields.at("host").as_text(), fields.at("password")};
}
brix::Map record_fields(const Login& l) {
    return {{"user", l.user},
            {"token", l.token},
            {"endpoint", record_fields(l.endpoint)},
            {"retries", l.retries}};
}
// Turns a field map back into a Login, rebuilding the nested Endpoint and narrowing retries from
// the map's integer.
Login record_from_fields(std::type_identity<Login>, const brix::Map& fields) {
    return {fields.at("user").as_text(), fields.at("token"),
            record_from_fields(std::type_identity<Endpoint>{}, fields.at("endpoint").as_map()),
            static_cast<int>(fields.at("retries").as_int())};
}
brix::Map record_fields(const Empty&) {
    return {};
}

TEST(AsDictTest, MappingsAndRecordsGiveTheirFields) {
    const Login login{"ann", Value::confidential("t0k"), {"db", Value::confidential("pw")}, 3};
    const auto fields = safe_as_dict(login);
    ASSERT_TRUE(fields);
    std::vector<std::string> keys;
    for (const auto& entry : *fields) keys.push_back(entry.key.as_text());
    // The fields come back in the order record_fields lists them, with the nested Endpoint as a
    // map.
    EXPECT_EQ(keys, (std::vector<std::string>{"user", "token", "endpoint", "retries"}));
    EXPECT_TRUE(fields->at("endpoint").is_map());

    EXPECT_EQ(safe_as_dict(Value(Map{{"a", 1}})), (Map{{"a", 1}}));
    EXPECT_EQ(safe_as_dict(Map{{"a", 1}}), (Map{{"a", 1}}));
    EXPECT_EQ(safe_as_dict(ConfigDict{{"a", 1}}), (Map{{"a", 1}}));
    // A confidential config dict gives no fields, where a plain one does.
    EXPECT_FALSE(safe_as_dict(ConfidentialConfigDict(Map{{"a", 1}})));
    EXPECT_FALSE(safe_as_dict(Value(List{1})));
    EXPECT_FALSE(safe_as_dict(5));
    EXPECT_FALSE(safe_as_dict(std::string("text")));
    EXPECT_EQ(as_dict(login), *fields);
}

TEST(AsDictTest, NoOrAnEmptyMapIsAnError) {
    struct Case {
        std::string message;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"Cannot get dictionary from {}", [] { as_dict(Value(Map{})); }},
        {"Cannot get dictionary from 5", [] { as_dict(5); }},
        {"Cannot get dictionary from text", [] { as_dict(std::string("text")); }},
        {"Cannot get dictionary from {********}",
         [] {
             // The secret mapping appears in the message only as "{********}", and Empty by its
             // type name, since it has no fields to show.
             as_dict(ConfidentialConfigDict(Map{{"a", 1}}));
         }},
        {"Cannot get dictionary from brix::app::(anonymous namespace)::Empty()",
         [] { as_dict(Empty{}); }},
    };
    for (const auto& c : cases) {
        EXPECT_THROW_THAT(c.call(), brix::ValueError, c.message);
    }
}

TEST(AsDictTest, RecordsAreMaskedFieldByField) {
    const Login login{"ann", Value::confidential("t0k"), {"db", Value::confidential("pw")}, 3};
    // Every confidential field, nested ones included, becomes the plain text "********"; other
    // fields keep their values.
    const Login hidden = hide_confidential(login);
    EXPECT_EQ(hidden, (Login{"ann", Value("********"), {"db", Value("********")}, 3}));
    EXPECT_EQ(login.token.revealed(), Value("t0k"));  // the record given is unchanged
    EXPECT_EQ(login.endpoint.password.revealed(), Value("pw"));
}

}  // namespace
}  // namespace brix::app
