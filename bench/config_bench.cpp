// What reading a large configuration costs: a 1 MB YAML file read into a
// tree with a source for every leaf and merged over built-in defaults,
// against libyaml alone reading the same file and parsing it into events.
// The target is at most twice libyaml's time.
//
// The file is generated once per process in the temporary directory
// (CONFIG_BENCH_SIZE bytes, default 1 MiB) and removed at exit.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <yaml.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "brix/app/config.h"
#include "brix/yaml/parse_yaml.h"

namespace {

namespace fs = std::filesystem;
using brix::app::ConfigDict;

// Sections of the kind a program's configuration has: scalars of each type,
// a list of small mappings, a flow list, a nested mapping.
std::string generate(std::size_t size) {
    std::string out = "# generated for the configuration benchmark\n";
    for (int s = 0; out.size() < size; ++s) {
        const std::string n = std::to_string(s);
        out += "section_" + n + ":\n";
        out += "    name: 'Section " + n + "'\n";
        out += "    enabled: " + std::string(s % 2 ? "true" : "false") + "\n";
        out += "    level: " + std::to_string(s % 50) + "\n";
        out += "    ratio: 0." + std::to_string(s % 97 + 1) + "\n";
        out += "    path: /var/lib/app/section_" + n + "/data\n";
        out += "    handlers:\n";
        for (int h = 0; h < 3; ++h) {
            out += "        - name: handler_" + std::to_string(h) + "\n";
            out += "          level: INFO\n";
            out += "          filters: [first, second, third]\n";
        }
        out += "    options:\n";
        out += "        retries: 3\n";
        out += "        timeout: 2.5\n";
        out += "        comment: \"some text, with punctuation: and spaces\"\n";
    }
    return out;
}

// The generated file, removed when the process ends.
class GeneratedFile {
  public:
    GeneratedFile()
        : path_(fs::temp_directory_path() /
                ("valdex-config-bench-" + std::to_string(::getpid()) + ".yaml")) {
        const char* size = std::getenv("CONFIG_BENCH_SIZE");
        std::ofstream(path_, std::ios::binary) << generate(size ? std::stoul(size) : 1 << 20);
    }
    ~GeneratedFile() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

const fs::path& config_file() {
    static const GeneratedFile file;
    return file.path();
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Defaults laid under the file's values, as the logging set-up does.
ConfigDict defaults() {
    return brix::app::set_config_source(
        brix::Map{{"version", 1},
                  {"section_0", brix::Map{{"level", 10}, {"extra", "default"}}},
                  {"handlers", brix::Map{{"console", brix::Map{{"level", "INFO"}}}}}},
        std::make_shared<brix::app::TextConfigSource>("by default"));
}

void set_bytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(config_file())));
}

// The reference: libyaml reads the text into events and nothing more.
void BM_LibyamlEvents(benchmark::State& state) {
    for (auto _ : state) {
        const std::string text = read_file(config_file());
        yaml_parser_t parser;
        yaml_parser_initialize(&parser);
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size());
        std::size_t events = 0;
        for (bool done = false; !done; ++events) {
            yaml_event_t event;
            if (!yaml_parser_parse(&parser, &event)) throw std::runtime_error("libyaml failed");
            done = event.type == YAML_STREAM_END_EVENT;
            yaml_event_delete(&event);
        }
        yaml_parser_delete(&parser);
        benchmark::DoNotOptimize(events);
    }
    set_bytes(state);
}
BENCHMARK(BM_LibyamlEvents)->Unit(benchmark::kMillisecond);

// The whole way: read, decode, parse with positions, sources, merge.
void BM_ReadAndMergeConfig(benchmark::State& state) {
    const ConfigDict base = defaults();
    for (auto _ : state) {
        const ConfigDict merged =
            brix::app::merge_configs(base, brix::app::read_config_file(config_file()));
        benchmark::DoNotOptimize(merged.size());
    }
    set_bytes(state);
}
BENCHMARK(BM_ReadAndMergeConfig)->Unit(benchmark::kMillisecond);

// The parts of it.
void BM_ParseYamlTree(benchmark::State& state) {
    for (auto _ : state) {
        const brix::yaml::ParsedYaml parsed = brix::yaml::parse_yaml(read_file(config_file()));
        benchmark::DoNotOptimize(parsed.leaf_marks.size());
    }
    set_bytes(state);
}
BENCHMARK(BM_ParseYamlTree)->Unit(benchmark::kMillisecond);

void BM_ReadConfigFile(benchmark::State& state) {
    for (auto _ : state) {
        const ConfigDict cfg = brix::app::read_config_file(config_file());
        benchmark::DoNotOptimize(cfg.size());
    }
    set_bytes(state);
}
BENCHMARK(BM_ReadConfigFile)->Unit(benchmark::kMillisecond);

void BM_MergeConfigs(benchmark::State& state) {
    const ConfigDict base = defaults();
    const ConfigDict cfg = brix::app::read_config_file(config_file());
    for (auto _ : state) {
        const ConfigDict merged = brix::app::merge_configs(base, cfg);
        benchmark::DoNotOptimize(merged.size());
    }
    set_bytes(state);
}
BENCHMARK(BM_MergeConfigs)->Unit(benchmark::kMillisecond);

}  // namespace
