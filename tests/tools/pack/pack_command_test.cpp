/*
 * Checks that parse_app_version reads MAJOR.MINOR[.LABEL] and throws brix::ValueError for other
 * forms.
 */
#include "tools/pack/pack_command.h"

#include <gtest/gtest.h>

#include "brix/errors/error.h"

namespace valdex::pack {
namespace {

TEST(PackCommand, VersionForms) {
    struct Case {
        const char* text;
        AppVersion expected;
    };
    // A label may follow a dot or a space and keeps its inner spaces; a lone trailing dot, as in
    // "1.0.", gives no label.
    const Case cases[] = {{"26.1", {26, 1, std::nullopt}},
                          {"26.1.beta", {26, 1, "beta"}},
                          {"26.1 beta 2", {26, 1, "beta 2"}},
                          {"1.0.", {1, 0, std::nullopt}}};
    for (const Case& c : cases) EXPECT_EQ(parse_app_version(c.text), c.expected) << c.text;
    for (const char* bad : {"26", "a.1", "1.b", "-1.0", ".1", "1..2", ""})
        EXPECT_THROW(parse_app_version(bad), brix::ValueError) << bad;
}

}  // namespace
}  // namespace valdex::pack
