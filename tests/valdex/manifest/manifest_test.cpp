/*
 * Tests the application manifest and the installer's checks on its file list. Manifests are
 * written with write_manifest_file and read back with read_manifest_file, while from_json and
 * to_json run the same conversion on strings, and errors name where in the record the fault lies.
 * FileInfos is the path-to-FileInfo map held by both manifest kinds: it keeps insertion order and
 * refuses a path listed twice. check_installable refuses device names, case clashes where the
 * system folds case, and names or paths too long. ManifestFileTest gives each test its own
 * temporary directory.
 */
#include "valdex/manifest/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brix/errors/user_error.h"
#include "brix/os/name_limits.h"
#include "brix/os/utf8_path.h"
#include "brix/resources/file_text.h"
#include "support/expect_throw.h"
#include "support/temp_dir.h"
#include "valdex/manifest/converter.h"
#include "valdex/manifest/installer_manifest.h"
#include "valdex/manifest/json_io.h"

namespace valdex {
namespace {

namespace fs = std::filesystem;
using brix::DateTime;
using brix::RelPath;
using ::testing::HasSubstr;

FileInfo info(std::int64_t size, const char* hash, DateTime mtime) {
    return FileInfo{size, hash, mtime};
}

// Entries are not in sorted order and mix positive, negative and zero UTC offsets, a
// one-microsecond fraction and non-ASCII paths up to a four-byte UTF-8 character, so one round
// trip checks order, offsets and encoding together.
Manifest sample_manifest() {
    return Manifest{
        "Tessel", AppVersion{26, 1, "beta"}, RelPath("payload\\bin.tar.xz"), ArchiveType::TarXz,
        FileInfos{
            {RelPath("bin/z.dll"), info(512, "ef46db3751d8e999",
                                        DateTime::from_fields(2024, 7, 1, 12, 0, 0, 120000, 7200))},
            {RelPath("bin/a.dll"), info(0, "0123456789abcdef",
                                        DateTime::from_fields(2024, 1, 5, 9, 30, 0, 0, -5 * 3600))},
            {RelPath("docs/café/ü.txt"),
             info(3, "aaaaaaaaaaaaaaaa", DateTime::from_fields(2023, 3, 5, 14, 7, 9, 1, 0))},
            {RelPath("x/\xF0\x9F\x98\x80.dat"),
             info(1, "bbbbbbbbbbbbbbbb", DateTime::from_fields(2023, 3, 5, 14, 7, 9, 0, 3600))},
        }};
}

class ManifestFileTest : public ::testing::Test {
  protected:
    valdex::testing::TempDir tmp_;
    // Declared after tmp_, so the directory exists before its path is taken.
    fs::path dir_ = tmp_.path();
};

// Entries come back in the order they were added, z before a, and each mtime keeps its own offset;
// a fraction prints as six digits, one microsecond as .000001, and is left out when zero.
TEST_F(ManifestFileTest, WrittenManifestReadsBackEqualInOrderWithOffsets) {
    const Manifest manifest = sample_manifest();
    write_manifest_file(dir_ / "manifest.json", manifest);
    const Manifest read = read_manifest_file(dir_ / "manifest.json");
    EXPECT_EQ(read, manifest);
    std::vector<std::string> order;
    for (const auto& [path, file] : read.binaries)
        order.push_back(path.str() + " " + file.mtime.isoformat(' '));
    EXPECT_THAT(order, ::testing::ElementsAre("bin/z.dll 2024-07-01 12:00:00.120000+02:00",
                                              "bin/a.dll 2024-01-05 09:30:00-05:00",
                                              "docs/café/ü.txt 2023-03-05 14:07:09.000001+00:00",
                                              "x/\xF0\x9F\x98\x80.dat 2023-03-05 14:07:09+01:00"));
}

TEST_F(ManifestFileTest, FileLayoutIsIndentedAsciiWithCrLfAndNoFinalBreak) {
    Manifest manifest{"Tessel", AppVersion{26, 1, std::nullopt}, RelPath("bin.7z"), std::nullopt,
                      FileInfos{{RelPath("é\xF0\x9F\x98\x80.dll"),
                                 info(7, "ef46db3751d8e999",
                                      DateTime::from_fields(2024, 3, 5, 14, 7, 9, 120000, 3600))}}};
    write_manifest_file(dir_ / "m.json", manifest);
    EXPECT_EQ(brix::resources::read_file_text(dir_ / "m.json"),
              "{\r\n"
              "    \"app_name\": \"Tessel\",\r\n"
              "    \"app_version\": {\r\n"
              "        \"major\": 26,\r\n"
              "        \"minor\": 1,\r\n"
              "        \"patch\": null\r\n"
              "    },\r\n"
              "    \"archive_file\": \"bin.7z\",\r\n"
              "    \"archive_type\": null,\r\n"
              "    \"binaries\": {\r\n"
              "        \"\\u00e9\\ud83d\\ude00.dll\": {\r\n"
              "            \"size\": 7,\r\n"
              "            \"hash\": \"ef46db3751d8e999\",\r\n"
              "            \"mtime\": \"2024-03-05 14:07:09.120000+01:00\"\r\n"
              "        }\r\n"
              "    }\r\n"
              "}");
    // An empty binaries map is written as {} on one line, and SevenZip is spelt 7zip.
    manifest.binaries = FileInfos{};
    manifest.archive_type = ArchiveType::SevenZip;
    EXPECT_THAT(to_json(manifest),
                HasSubstr("\"archive_type\": \"7zip\",\r\n    \"binaries\": {}\r\n}"));
}

// The ValueError carries the file name in its text and keeps the operating system's error as its
// cause.
TEST_F(ManifestFileTest, ReadFailuresNameTheFileAndKeepTheReason) {
    EXPECT_THROW_THAT(read_manifest_file(dir_ / "missing.json"), brix::ValueError,
                      [&](const brix::ValueError& e) {
                          EXPECT_THAT(e.what(), HasSubstr("missing.json"));
                          EXPECT_THAT(brix::error_text(e.cause()),
                                      HasSubstr("No such file or directory"));
                      });
}

// A valid manifest text with one "binaries" entry; each case replaces one piece.
std::string manifest_text(
    const std::string& top_extra = "",
    const std::string& version = R"("major": 1, "minor": 2, "patch": null)",
    const std::string& archive_type = R"("lzma")", const std::string& entry_key = "a.dll",
    const std::string& entry = R"("size": 1, "hash": "h", "mtime": "2024-03-05 14:07:09+01:00")") {
    // top_extra goes after the binaries object but inside the top level, so it adds top-level
    // members; an entry argument may close its own object and open a second entry, which the sizes
    // cases use.
    return R"({"app_name": "Tessel", "app_version": {)" + version +
           R"(}, "archive_file": "bin.tar.xz", )"
           R"("archive_type": )" +
           archive_type + R"(, "binaries": {")" + entry_key + R"(": {)" + entry + "}}" + top_extra +
           "}";
}

TEST(ManifestReadingTest, ReadingIsStrictAtEveryLevel) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // Sizes add up in order: 9223372036854775000 plus 808 is 9223372036854775808, one past the
    // largest signed 64-bit value, so the fault is placed at the second entry; with 807 below, the
    // sum is exactly the maximum and is accepted. Messages start with the fault's location in the
    // record, as Manifest.binaries['a.dll'].mtime.
    const Case cases[] = {
        {"extra top-level key", manifest_text(R"(, "comment": "x")"),
         "Manifest: extra key 'comment'"},
        {"extra version key",
         manifest_text("", R"("major": 1, "minor": 2, "patch": null, "build": 3)"),
         "Manifest.app_version: extra key 'build'"},
        {"extra entry key",
         manifest_text("", R"("major": 1, "minor": 2, "patch": null)", R"("lzma")", "a.dll",
                       R"("size": 1, "hash": "h", "mtime": "2024-03-05 14:07:09", "mode": 1)"),
         "Manifest.binaries['a.dll']: extra key 'mode'"},
        {"missing patch", manifest_text("", R"("major": 1, "minor": 2)"),
         "Manifest.app_version: missing key 'patch'"},
        {"unknown archive type",
         manifest_text("", R"("major": 1, "minor": 2, "patch": null)", R"("zip")"),
         "Manifest.archive_type: 'zip' is not a valid ArchiveType"},
        {"mtime as a number",
         manifest_text("", R"("major": 1, "minor": 2, "patch": null)", R"("lzma")", "a.dll",
                       R"("size": 1, "hash": "h", "mtime": 5)"),
         "Manifest.binaries['a.dll'].mtime: Cannot parse int (=5) as datetime"},
        {"unreadable mtime",
         manifest_text("", R"("major": 1, "minor": 2, "patch": null)", R"("lzma")", "a.dll",
                       R"("size": 1, "hash": "h", "mtime": "yesterday")"),
         "Invalid isoformat string: 'yesterday'"},
        {"size as text",
         manifest_text("", R"("major": 1, "minor": 2, "patch": null)", R"("lzma")", "a.dll",
                       R"("size": "1", "hash": "h", "mtime": "2024-03-05")"),
         "Manifest.binaries['a.dll'].size: expected int, got str ('1')"},
        {"negative size",
         manifest_text("", R"("major": 1, "minor": 2, "patch": null)", R"("lzma")", "a.dll",
                       R"("size": -1, "hash": "h", "mtime": "2024-03-05")"),
         "a size can't be negative"},
        {"sizes adding up past 64 bits",
         manifest_text("", R"("major": 1, "minor": 2, "patch": null)", R"("lzma")", "a.dll",
                       R"("size": 9223372036854775000, "hash": "h", "mtime": "2024-03-05"}, )"
                       R"("b.dll": {"size": 808, "hash": "h", "mtime": "2024-03-05")"),
         "Manifest.binaries['b.dll']: the sizes of the files add up to more than "
         "9223372036854775807 bytes"},
        {"real version", manifest_text("", R"("major": 1.0, "minor": 2, "patch": null)"),
         "Manifest.app_version.major: expected int, got float (1.0)"},
        {"anchored file",
         manifest_text("", R"("major": 1, "minor": 2, "patch": null)", R"("lzma")", "C:\\\\x.dll"),
         "Manifest.binaries['C:\\\\x.dll']: 'C:\\\\x.dll' is not a relative path"},
        {"file listed twice", manifest_text(R"(, "binaries": {})"), "Duplicate key 'binaries'"},
        {"not JSON", "{\"app_name\": ", "Invalid JSON"},
    };
    // ThrowsMessage catches brix::ValueError, so an error of a derived type also passes, and only
    // part of the message is compared.
    for (const Case& c : cases) {
        EXPECT_THAT([&] { from_json<Manifest>(c.text); },
                    ::testing::ThrowsMessage<brix::ValueError>(HasSubstr(c.message)))
            << c.name;
    }
    EXPECT_NO_THROW(from_json<Manifest>(manifest_text()));
    EXPECT_NO_THROW(from_json<Manifest>(
        manifest_text("", R"("major": 1, "minor": 2, "patch": null)", R"("lzma")", "a.dll",
                      R"("size": 9223372036854775000, "hash": "h", "mtime": "2024-03-05"}, )"
                      R"("b.dll": {"size": 807, "hash": "h", "mtime": "2024-03-05")")));
}

// The date-time hook refuses a value of the wrong kind as a type error; the
// converter reports it at its place, with that error as the cause.
TEST(ManifestReadingTest, ADateTimeThatIsNoTextIsATypeError) {
    EXPECT_THROW_THAT(structure_datetime_from_iso(brix::Value(5)), brix::TypeError,
                      "Cannot parse int (=5) as datetime");
    EXPECT_THROW_THAT(
        from_json<Manifest>(manifest_text("", R"("major": 1, "minor": 2, "patch": null)",
                                          R"("lzma")", "a.dll",
                                          R"("size": 1, "hash": "h", "mtime": 5)")),
        ConversionError, [](const ConversionError& e) {
            // The location names the field, and the cause keeps both its type and its own text.
            EXPECT_EQ(e.location(), "Manifest.binaries['a.dll'].mtime");
            EXPECT_NE(brix::as<brix::TypeError>(e.cause()), nullptr);
            EXPECT_EQ(brix::error_text(e.cause()), "Cannot parse int (=5) as datetime");
        });
}

TEST(ManifestReadingTest, DateTimesReadInEveryIsoForm) {
    struct Case {
        const char* text;
        DateTime expected;
    };
    // The space or T separator, Z for UTC, a two-digit fraction (.12 is 120000 microseconds) and a
    // missing offset are all read.
    const Case cases[] = {
        {"2024-03-05 14:07:09.120000+01:00",
         DateTime::from_fields(2024, 3, 5, 14, 7, 9, 120000, 3600)},
        {"2024-03-05T14:07:09.12Z", DateTime::from_fields(2024, 3, 5, 14, 7, 9, 120000, 0)},
        {"2024-03-05 14:07:09", DateTime::from_fields(2024, 3, 5, 14, 7, 9)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(structure_datetime_from_iso(brix::Value(c.text)), c.expected) << c.text;
    // Writing uses the space form and leaves out a zero fraction.
    EXPECT_EQ(unstructure_datetime_as_iso(DateTime::from_fields(2024, 3, 5, 14, 7, 9, 0, 3600)),
              brix::Value("2024-03-05 14:07:09+01:00"));
}

TEST(AppVersionTest, FullTextShowsAPatchOnlyWhenThereIsOne) {
    EXPECT_EQ((AppVersion{26, 1, "beta"}.full()), "26.1 beta");
    EXPECT_EQ((AppVersion{26, 1, std::nullopt}.full()), "26.1");
    // An empty patch counts as none, so no trailing space is added.
    EXPECT_EQ((AppVersion{26, 1, ""}.full()), "26.1");
}

TEST(FileInfosTest, APathCanBeListedOnlyOnce) {
    FileInfos infos{{RelPath("a"), FileInfo{}}};
    EXPECT_THAT([&] { infos.add(RelPath("a"), FileInfo{}); },
                ::testing::ThrowsMessage<brix::ValueError>(HasSubstr("'a' is listed twice")));
    // The refused second add leaves the first entry in place.
    EXPECT_TRUE(infos.contains(RelPath("a")));
    EXPECT_EQ(infos.find(RelPath("b")), nullptr);
}

// What the installer refuses before it writes anything: names Windows
// reserves, names that differ only in letter case where this system takes
// them for one (Windows; elsewhere they are two files), and names or paths
// longer than this system holds below the destination actually given.
TEST(CheckInstallableTest, FilesThatCannotBeInstalledInTheDestinationAreRefused) {
    const auto repeat = [](const std::string& part, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += part;
        return out;
    };
    // 25 folders of 200 bytes and a file: a listed path of 5,033 bytes.
    const std::string long_path = repeat(std::string(200, 'd') + "/", 25) + "file.txt";
    // A destination of 4,005 bytes: 90 more reach PATH_MAX with the NUL.
    const std::string long_dest = "/dest" + repeat("/" + std::string(199, 'd'), 20);
    struct Case {
        std::vector<std::string> paths;
        std::string dest;     // "": none given (listing the payload)
        const char* refusal;  // nullptr: installable
    };
    // On a system that does not fold case these pairs are two distinct files, so the expected
    // refusal is nullptr and those cases must install.
    const char* const case_refusal =
        brix::os::native_name_limits().folds_case ? "differs only in letter case" : nullptr;
    // COM0.dll is refused even with no destination, and case pairs go beyond ASCII to fullwidth
    // letters and a Latin-extended pair. Below /opt/x the long path takes 6 + 1 + 5,033 = 5,040
    // bytes. Below long_dest, the joining slash, lib/ and 85 letters add 90 bytes for 4,095,
    // accepted; 86 letters make 4,096 and are refused.
    const Case cases[] = {
        {{"bin/CONIN$.txt"}, "/opt/x", "'CONIN$.txt' is a device name"},
        {{"lib/COM0.dll"}, "", "device name"},
        {{"\uff21.txt", "\uff41.txt"}, "/opt/x", case_refusal},
        {{"\u0243.dll", "\u0180.dll"}, "/opt/x", case_refusal},
        {{"Index.html", "index.html"}, "", case_refusal},
        {{"bin/" + std::string(300, 'n')}, "", "its name 'nnn"},
        {{std::string(300, 'n')}, "/opt/x", "has 300 "},
        {{std::string(4096, 'n')}, "/opt/x", "has 4096 "},
        {{long_path}, "/opt/x", "below /opt/x it would have a path of 5040 bytes"},
        {{"lib/" + std::string(85, 'f')}, long_dest, nullptr},
        {{"a.txt", "lib/" + std::string(86, 'f')}, long_dest, "would have a path of 4096 bytes"},
    };
    for (const Case& c : cases) {
        // Only the first 30 bytes of the last path are traced, so the 4096-byte names do not flood
        // the output.
        SCOPED_TRACE(c.paths.back().substr(0, 30));
        FileInfos files;
        for (const std::string& path : c.paths) files.add(RelPath(path), FileInfo{});
        std::optional<fs::path> dest;
        // An empty dest stands for no destination; device names and over-long names are still
        // refused then, as the cases show.
        if (!c.dest.empty()) dest = brix::os::utf8_path(c.dest);
        if (c.refusal) {
            EXPECT_THROW_THAT(check_installable(files, dest), brix::UserError,
                              HasSubstr(c.refusal));
        } else {
            EXPECT_NO_THROW(check_installable(files, dest));
        }
    }
}

// FileInfos keeps its records in blocks and its paths in pieces of text:
// enough entries to fill several of each, and a path too long for a piece,
// are all found and listed in order, and a copy is equal and independent.
TEST(FileInfosTest, ManyEntriesAreFoundAndListedInOrder) {
    // Entry 7000 is a 40,000-byte path, too long for one piece of text; the others spread over 97
    // folders, entry i going in folder d followed by i mod 97.
    const auto path_of = [](std::size_t i) {
        return i == 7000 ? std::string(40'000, 'x')
                         : "d" + std::to_string(i % 97) + "/f" + std::to_string(i);
    };
    FileInfos infos;
    const std::size_t count = 10'000;
    for (std::size_t i = 0; i < count; ++i)
        infos.add(RelPath(path_of(i)),
                  FileInfo{static_cast<std::int64_t>(i), i % 2 ? "0123456789abcdef" : "odd", {}});
    ASSERT_EQ(infos.size(), count);
    std::size_t i = 0;
    for (const auto& [path, info] : infos) {
        ASSERT_EQ(path.str(), path_of(i));
        ASSERT_EQ(info.size, static_cast<std::int64_t>(i));
        ++i;
    }
    // Every 13th path is looked up by value.
    for (std::size_t j = 0; j < count; j += 13) {
        const FileInfo* found = infos.find(RelPath(path_of(j)));
        ASSERT_NE(found, nullptr) << j;
        EXPECT_EQ(found->size, static_cast<std::int64_t>(j));
    }
    // d1/f2 is absent because f2 was filed under d2, since 2 mod 97 is 2.
    EXPECT_EQ(infos.find(RelPath("d1/f2")), nullptr);
    std::string spelt_otherwise = path_of(9999);
    // Entry 9999 is d8/f9999, as 9999 mod 97 is 8; the slash becomes \.\, which names the same
    // path, so the add is refused and the message shows the normalized spelling.
    spelt_otherwise.replace(spelt_otherwise.find('/'), 1, "\\.\\");
    EXPECT_THAT([&] { infos.add(RelPath(spelt_otherwise), FileInfo{}); },
                ::testing::ThrowsMessage<brix::ValueError>(
                    HasSubstr("'" + path_of(9999) + "' is listed twice")));

    // The copy compares equal, then differs after its own add while the original is unchanged;
    // copy[7000] indexes by position and still yields the long path.
    FileInfos copy = infos;
    EXPECT_EQ(copy, infos);
    copy.add(RelPath("new"), FileInfo{});
    EXPECT_NE(copy, infos);
    EXPECT_EQ(copy[7000].first.str(), path_of(7000));
    EXPECT_FALSE(infos.contains(RelPath("new")));

    // The empty path is listed as ".", and is the empty RelPath again.
    const FileInfos empty_path{{RelPath(), FileInfo{}}};
    EXPECT_EQ(empty_path[0].first.str(), ".");
    EXPECT_EQ(brix::RelPath(empty_path[0].first), RelPath());
}

// The installer manifest writes parent_app first instead of app_name, and reading a plain manifest
// text as one fails on the missing parent_app, with installer.Manifest as the location.
TEST_F(ManifestFileTest, InstallerManifestRoundTripsWithItsOwnKeys) {
    const installer::Manifest manifest{"Tessel", AppVersion{3, 0, "rc"},
                                       sample_manifest().binaries};
    installer::write_manifest_file(dir_ / "installer.json", manifest);
    EXPECT_EQ(installer::read_manifest_file(dir_ / "installer.json"), manifest);
    const std::string text = brix::resources::read_file_text(dir_ / "installer.json");
    EXPECT_THAT(text, ::testing::StartsWith(
                          "{\r\n    \"parent_app\": \"Tessel\",\r\n    \"app_version\": {"));
    EXPECT_THAT([] { from_json<installer::Manifest>(manifest_text()); },
                ::testing::ThrowsMessage<ConversionError>(
                    HasSubstr("installer.Manifest: missing key 'parent_app'")));
}

}  // namespace
}  // namespace valdex
