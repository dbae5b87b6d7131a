// What refusing names that Windows cannot tell apart costs on a large
// payload: check_distinct_on_windows over 100,000 paths (NAMES_BENCH_COUNT),
// as the installer runs it on every manifest before it writes anything.
// The paths look like a product's tree: a few levels of folders, mostly
// ASCII names, every tenth with accented, Cyrillic, Greek, full-width or CJK
// letters, all of them distinct whatever their case.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "brix/resources/rel_path.h"

namespace {

std::size_t name_count() {
    const char* text = std::getenv("NAMES_BENCH_COUNT");
    return text ? std::strtoull(text, nullptr, 10) : 100'000;
}

std::vector<brix::RelPath> make_paths(std::size_t count) {
    static const std::array<const char*, 6> accents{"caf\u00e9",
                                                    "\u0444\u0430\u0439\u043b",
                                                    "\u03b1\u03c1\u03c7\u03b5\u03af\u03bf",
                                                    "\uff21\uff22\uff23",
                                                    "\u6587\u4ef6",
                                                    "\u00c4rger"};
    std::vector<brix::RelPath> paths;
    paths.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string text = "Product/Modules" + std::to_string(i / 5000) + "/Lib" +
                           std::to_string(i / 100 % 50) + "/";
        if (i % 10 == 7) text += std::string(accents[i / 10 % accents.size()]) + "_";
        text += "Component_" + std::to_string(i) + (i % 3 ? ".dll" : ".Resources.xml");
        paths.emplace_back(text);
    }
    return paths;
}

void BM_CheckDistinctOnWindows(benchmark::State& state) {
    const std::vector<brix::RelPath> paths = make_paths(name_count());
    for (auto _ : state) brix::check_distinct_on_windows(paths);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}
BENCHMARK(BM_CheckDistinctOnWindows)->Unit(benchmark::kMillisecond);

}  // namespace
