// What the record of installed files costs on a payload of 100,000 files
// (RECORD_BENCH_COUNT): writing its text (in runs that change the
// installation), reading it as JSON (what a run with nothing to do is
// spared), and the byte comparison with the manifest file, both read a
// piece at a time, that such a run makes instead.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "brix/resources/file_text.h"
#include "valdex/extract/installed_record.h"
#include "valdex/manifest/json_io.h"
#include "valdex/manifest/manifest.h"
#include "valdex/manifest/manifest_reader.h"

namespace {

namespace fs = std::filesystem;

std::size_t file_count() {
    const char* text = std::getenv("RECORD_BENCH_COUNT");
    return text ? std::strtoull(text, nullptr, 10) : 100'000;
}

// A manifest of files in a few levels of folders, with sizes, hashes and
// times like a product's.
const valdex::Manifest& manifest() {
    static const valdex::Manifest made = [] {
        valdex::Manifest m;
        m.app_name = "Tessel";
        m.app_version = {2, 5, std::nullopt};
        m.archive_file = brix::RelPath("payload.tar.xz");
        m.archive_type = valdex::ArchiveType::TarXz;
        const auto time = brix::DateTime::from_fields(2024, 3, 5, 14, 7, 9, 120000, 3600);
        for (std::size_t i = 0; i < file_count(); ++i)
            m.binaries.add(brix::RelPath("Product/Modules" + std::to_string(i / 5000) + "/Lib" +
                                         std::to_string(i / 100 % 50) + "/Component_" +
                                         std::to_string(i) + ".dll"),
                           valdex::FileInfo{static_cast<std::int64_t>(1000 + i * 37),
                                            "0123456789abcdef", time});
        return m;
    }();
    return made;
}

void BM_RecordText(benchmark::State& state) {
    const valdex::Manifest& m = manifest();
    for (auto _ : state)
        benchmark::DoNotOptimize(valdex::record_text(m.app_name, m.app_version, m.binaries));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * m.binaries.size()));
}
BENCHMARK(BM_RecordText)->Unit(benchmark::kMillisecond);

void BM_RecordParsed(benchmark::State& state) {
    const valdex::Manifest& m = manifest();
    const std::string text = valdex::record_text(m.app_name, m.app_version, m.binaries);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            valdex::read_record<valdex::installer::Manifest>(std::string_view(text)));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * m.binaries.size()));
}
BENCHMARK(BM_RecordParsed)->Unit(benchmark::kMillisecond);

void BM_RecordComparedWithTheManifest(benchmark::State& state) {
    const valdex::Manifest& m = manifest();
    const fs::path dir =
        fs::temp_directory_path() / ("valdex-record-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    valdex::write_installed_record(dir, valdex::record_text(m.app_name, m.app_version, m.binaries));
    const valdex::ManifestBytes manifest_bytes{.file = dir / "manifest.json", .text = {}};
    valdex::write_manifest_file(*manifest_bytes.file, m);
    for (auto _ : state)
        if (!valdex::records_manifest(dir, manifest_bytes, m.app_name, m.app_version))
            state.SkipWithError("the record does not match");
    fs::remove_all(dir);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * m.binaries.size()));
}
BENCHMARK(BM_RecordComparedWithTheManifest)->Unit(benchmark::kMillisecond);

}  // namespace
