#include "valdex/manifest/manifest_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "brix/resources/file_text.h"
#include "support/temp_dir.h"
#include "valdex/manifest/converter.h"
#include "valdex/manifest/json_io.h"

namespace valdex {
namespace {

using ::testing::HasSubstr;

// What reading gave: the record, or the type, text and cause of the error.
template <typename T>
using Outcome = std::variant<T, std::string>;

template <typename T, typename Read>
Outcome<T> outcome_of(Read&& read) {
    try {
        return read();
    } catch (const brix::Error& e) {
        return e.type_name() + ": " + e.what() +
               (e.cause() ? " (cause: " + brix::error_text(e.cause()) + ")" : "");
    }
}

template <typename T>
Outcome<T> read_through_tree(const std::string& text) {
    return outcome_of<T>([&] { return structure<T>(parse_json_data(text)); });
}

template <typename T>
Outcome<T> read_straight(const std::string& text) {
    return outcome_of<T>([&] { return read_record<T>(std::string_view(text)); });
}

std::string entry(const std::string& key, const std::string& fields) {
    return "\"" + key + "\": {" + fields + "}";
}

const std::string GOOD_FIELDS = R"("size": 1, "hash": "ef46db3751d8e999", "mtime": "2024-03-05")";

// A manifest with the given members of "binaries" and, in front of "binaries",
// the given other top-level members.
std::string manifest_with(const std::string& members,
                          const std::string& head =
                              R"("app_name": "Tessel", )"
                              R"("app_version": {"major": 1, "minor": 2, "patch": null}, )"
                              R"("archive_file": "bin.tar.xz", "archive_type": "lzma")") {
    return "{" + head + ", \"binaries\": {" + members + "}}";
}

// The reader takes a manifest from the parser's events instead of a tree:
// every text, good or bad, must come out as the converter makes it from the
// tree, to the error's text, including which of several faults is reported.
TEST(ManifestReaderTest, ReadsEveryTextAsTheConverterReadsItsTree) {
    const std::string good = entry("a.dll", GOOD_FIELDS);
    const std::string texts[] = {
        // Good manifests: escapes and spellings of paths, numbers at the limits.
        manifest_with(good),
        manifest_with(""),
        manifest_with(entry("docs/caf\\u00e9/\\ud83d\\ude00.txt", GOOD_FIELDS) + ", " +
                      entry("bin\\\\x64\\/./tool.dll", GOOD_FIELDS)),
        manifest_with(
            entry("a", R"("size": 9223372036854775807, "hash": "", "mtime": "2024-03-05")")),
        manifest_with(entry(
            "a", R"("size": 0, "hash": "EF46DB3751D8E999", "mtime": "2024-03-05T01:02:03.5Z")")),
        manifest_with(entry("nul\\u0000", GOOD_FIELDS)),
        // Keys in another order, at every level.
        R"({"binaries": {"a.dll": {"mtime": "2024-03-05", "hash": "h", "size": 2}}, )"
        R"("archive_type": null, "archive_file": "x", )"
        R"("app_version": {"patch": "rc", "minor": 0, "major": 3}, "app_name": "T"})",
        // Numbers at and beyond the limits.
        manifest_with(
            entry("a", R"("size": 9223372036854775808, "hash": "h", "mtime": "2024-03-05")")),
        manifest_with(
            entry("a", R"("size": -9223372036854775808, "hash": "h", "mtime": "2024-03-05")")),
        manifest_with(entry("a", R"("size": 1e3, "hash": "h", "mtime": "2024-03-05")")),
        manifest_with(entry("a", R"("size": -0, "hash": "h", "mtime": "2024-03-05")")),
        manifest_with(
            entry("a", R"("size": 123456789012345678901234567890, "hash": "h", "mtime": "x")")),
        manifest_with(
            entry("a", R"("size": 9223372036854775000, "hash": "h", "mtime": "2024-03-05")") +
            ", " + entry("b", R"("size": 808, "hash": "h", "mtime": "2024-03-05")")),
        // Keys given twice: the JSON text's fault, wherever it is.
        manifest_with(good + ", " + good),
        manifest_with(good + ", " + entry("b", "") + ", " + good),  // after a member that fails
        manifest_with(entry("C:\\\\x", GOOD_FIELDS) + ", " + entry("C:\\\\x", GOOD_FIELDS)),
        manifest_with(good + ", \"a.dll\": {\"size\": ]"),  // before a syntax error in its value
        manifest_with(entry("a", R"("size": 1, "hash": "h", "size": 2, "mtime": "2024-03-05")")),
        manifest_with(entry("a", GOOD_FIELDS + R"(, "mode": 1, "mode": 2)")),
        manifest_with(good, R"("app_name": "T", "app_name": "T")"),
        manifest_with(good, R"("app_name": "T", "x": {"y": 1, "y": 2})"),
        // The same path spelt twice is the record's fault, not the text's.
        manifest_with(entry("a\\\\b", GOOD_FIELDS) + ", " + entry("a/b", GOOD_FIELDS)),
        manifest_with(entry("a/b", GOOD_FIELDS) + ", " + entry("a/./b", GOOD_FIELDS) + ", " +
                      entry("a/b", GOOD_FIELDS)),
        // Several faults: the one the converter meets first is reported.
        manifest_with(entry("a", R"("size": "1")"), R"("app_version": {"major": 1})"),
        manifest_with(entry("a", R"("size": "1", "hash": 5, "mtime": 5)") + ", " +
                      entry("C:\\\\x", "")),
        manifest_with(entry("C:\\\\x", R"("size": -1, "hash": "h", "mtime": "2024-03-05")")),
        manifest_with(entry("C:\\\\x", GOOD_FIELDS + R"(, "extra": 1)")),
        manifest_with(entry("a", R"("extra": 1)")),
        manifest_with(good, R"("comment": 1, "app_name": 5)"),
        manifest_with(entry("a", R"("size": "1")") + ", \"b\": ["),
        // Values of the wrong kind where a record is expected.
        R"({"app_name": "T", "app_version": [1, {"a": null}], "archive_file": "x", "archive_type": null, "binaries": {}})",
        R"({"app_name": "T", "app_version": {"major": 1, "minor": 2, "patch": null}, "archive_file": "x", "archive_type": "zip", "binaries": [1, 2]})",
        manifest_with("\"a\": 5, \"b\": [true]"),
        manifest_with(entry("a", R"("size": [1, [2]], "hash": {"k": 1.5}, "mtime": null)")),
        "[1, 2]",
        "\"manifest\"",
        "{}",
        "",
        "   ",
        manifest_with(good) + " x",
        manifest_with(good).substr(0, 60),
        // Nesting is bounded from the top of the text, also inside a field.
        manifest_with(good, R"("app_name": )" + std::string(510, '[') + std::string(510, ']')),
        manifest_with(good, R"("app_name": )" + std::string(511, '[') + std::string(511, ']')),
        manifest_with(entry("a", R"("size": )" + std::string(508, '[') + std::string(508, ']'))),
        manifest_with(entry("a", R"("size": )" + std::string(509, '[') + std::string(509, ']'))),
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(read_straight<Manifest>(text), read_through_tree<Manifest>(text)) << text;
        EXPECT_EQ(read_straight<installer::Manifest>(text),
                  read_through_tree<installer::Manifest>(text))
            << text;
    }
    const std::string installer_text =
        R"({"parent_app": "T", "app_version": {"major": 1, "minor": 2, "patch": null}, "binaries": {)" +
        good + "}}";
    EXPECT_EQ(read_straight<installer::Manifest>(installer_text),
              read_through_tree<installer::Manifest>(installer_text));
    EXPECT_TRUE(std::holds_alternative<installer::Manifest>(
        read_straight<installer::Manifest>(installer_text)));
}

// The comparison above holds only if the converter is right: a few of the
// faults it must report, each where another text holds a worse one later.
TEST(ManifestReaderTest, ReportsTheFaultTheConverterMeetsFirst) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {manifest_with(entry("a", R"("size": "1")"), R"("app_name": "T", "app_version": 1)"),
         "Manifest.app_version: expected an object, got int (1)"},
        {manifest_with(entry("a", GOOD_FIELDS) + ", " + entry("b", "") + ", " +
                       entry("a", GOOD_FIELDS)),
         "Duplicate key 'a' in JSON object"},
        {manifest_with(entry("a\\\\b", GOOD_FIELDS) + ", " + entry("a/b", GOOD_FIELDS)),
         "Manifest.binaries['a/b']: File 'a/b' is listed twice"},
        {manifest_with(entry("a", R"("size": "1")") + ", \"b\": ["), "Invalid JSON"},
        {manifest_with(entry("a", R"("mtime": 5, "size": -1)")),
         "Manifest.binaries['a'].size: a size can't be negative (-1)"},
    };
    for (const Case& c : cases) {
        const Outcome<Manifest> read = read_straight<Manifest>(c.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.text;
        EXPECT_THAT(std::get<std::string>(read), HasSubstr(c.message)) << c.text;
    }
}

// A file is read a piece at a time: a manifest much longer than a piece
// reads back whole, and a fault beyond the first piece is placed right.
TEST(ManifestReaderTest, ReadsAFileLongerThanOnePiece) {
    valdex::testing::TempDir tmp;
    const std::filesystem::path file = tmp.path() / "manifest.json";
    Manifest manifest{"Tessel",
                      AppVersion{1, 0, std::nullopt},
                      brix::RelPath("p.tar.xz"),
                      ArchiveType::TarXz,
                      {}};
    for (int i = 0; i < 2000; ++i)
        manifest.binaries.add(
            brix::RelPath("dir/file" + std::to_string(i) + ".dll"),
            FileInfo{i, "0123456789abcdef", brix::DateTime::from_fields(2024, 1, 1, 0, 0, i % 60)});
    write_manifest_file(file, manifest);
    EXPECT_EQ(read_manifest_file(file), manifest);

    std::string text = brix::resources::read_file_text(file);
    ASSERT_GT(text.size(), 3 * 64 * 1024u);
    text.insert(text.size() - 1000, "?");
    brix::resources::write_file_text(file, text);
    EXPECT_EQ(outcome_of<Manifest>([&] { return read_record<Manifest>(file); }),
              read_through_tree<Manifest>(text));
}

}  // namespace
}  // namespace valdex
