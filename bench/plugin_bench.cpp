// Plugin hosting measured against wabt's own tools and the disk on the same machine:
// `x_validate` is a command run (read, validate, meter, instantiate, call a trivial export) over
// `wasm-validate FILE`; `x_unmetered` is a loop of close to 5,000,000 units of fuel run metered
// by the command host over the same module run unmetered by wabt's interpreter in this process
// (read, validate, instantiate, call), the two alternating; `x_interp` is the same metered run
// over one `wasm-interp --run-all-exports` of the module; `x_cat` is discovering 2 × 128 plugins
// over reading their manifests. Child tools are timed with their process start.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wabt/binary-writer.h>
#include <wabt/ir.h>
#include <wabt/stream.h>
#include <wabt/wast-lexer.h>
#include <wabt/wast-parser.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "quillmark/plugins/plugin_command_host.hpp"
#include "quillmark/plugins/plugin_discovery.hpp"
#include "wabt_unmetered_run.hpp"

extern char** environ;

namespace {

using namespace quillmark;
namespace fs = std::filesystem;

fs::path bench_folder() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("quillmark-plugin-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("quillmark-plugin-bench-" + std::to_string(::getpid())),
                           ignored);
        });
        return path;
    }();
    return folder;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string wat_to_wasm(const std::string& text) {
    wabt::Errors errors;
    const wabt::Features features;
    auto lexer = wabt::WastLexer::CreateBufferLexer("bench.wat", text.data(), text.size(), &errors);
    std::unique_ptr<wabt::Module> module;
    wabt::WastParseOptions options(features);
    if (wabt::Failed(wabt::ParseWatModule(lexer.get(), &module, &errors, &options))) {
        return {};
    }
    wabt::MemoryStream stream;
    if (wabt::Failed(
            wabt::WriteBinaryModule(&stream, module.get(), wabt::WriteBinaryOptions(features, true, false, false)))) {
        return {};
    }
    const auto& data = stream.output_buffer().data;
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

// A plugin folder with one command `run` over the given module.
LoadedPlugin write_plugin(const fs::path& folder, const std::string& wasm) {
    fs::create_directories(folder);
    std::ofstream(folder / "plugin.json")
        << R"({"schema_version":1,"id":"bench","name":"Bench","version":"1","module":"m.wasm",)"
           R"("commands":[{"id":"run","label":"Run","export":"run"}]})";
    std::ofstream(folder / "m.wasm", std::ios::binary) << wasm;
    return *load_plugin_manifest(folder / "plugin.json");
}

// About `bytes` of code: functions of a thousand constant drops each.
std::string module_of_size(std::size_t bytes) {
    std::string body;
    for (int i = 0; i < 1000; ++i) body += "(drop (i32.const 123456))";
    std::string wat = R"((module (memory (export "memory") 1) (func (export "run") (result i32) (i32.const 0)))";
    for (std::size_t made = 0; made < bytes; made += 6'000) wat += "(func " + body + ")";
    return wat_to_wasm(wat + ")");
}

double tool_seconds(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return 0;
    int status = 0;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return seconds_since(start);
}

void compile_and_instantiate(benchmark::State& state) {
    const auto mib = static_cast<std::size_t>(state.range(0));
    const fs::path folder = bench_folder() / ("size-" + std::to_string(mib));
    const std::string wasm = module_of_size(mib * 1024 * 1024 - 64 * 1024);
    const LoadedPlugin plugin = write_plugin(folder, wasm);
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = run_plugin_command_module(plugin, "run", "", {}, std::nullopt);
        ours += seconds_since(start);
        benchmark::DoNotOptimize(result);
    }
    state.counters["module_bytes"] = static_cast<double>(wasm.size());
    state.counters["x_validate"] = (ours / static_cast<double>(state.iterations())) /
                                   tool_seconds({"wasm-validate", (folder / "m.wasm").string()});
}
BENCHMARK(compile_and_instantiate)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void metered_loop(benchmark::State& state) {
    // Eight units an iteration (wabt runs a br_if back to the loop as two steps): 4,800,000 of
    // the 5,000,000 units of fuel.
    const std::string wasm = wat_to_wasm(R"((module (memory (export "memory") 1)
        (func (export "run") (result i32) (local $i i32)
          (loop $again
            (br_if $again (i32.ne (local.tee $i (i32.add (local.get $i) (i32.const 1))) (i32.const 600000))))
          (i32.const 0))))");
    const fs::path folder = bench_folder() / "loop";
    const LoadedPlugin plugin = write_plugin(folder, wasm);
    const std::string module_path = (folder / "m.wasm").string();
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto result = run_plugin_command_module(plugin, "run", "", {}, std::nullopt);
        const double seconds = seconds_since(start);
        ours += seconds;
        state.SetIterationTime(seconds);
        // No output is written: the run ends with that refusal, after the loop has run.
        if (result || result.error().kind != PluginError::Kind::no_output) state.SkipWithError("loop did not run");
        start = std::chrono::steady_clock::now();
        const auto status = bench::run_unmetered(module_path, "run");
        peer += seconds_since(start);
        if (status != 0) state.SkipWithError("unmetered loop did not run");
    }
    const double per_run = ours / static_cast<double>(state.iterations());
    state.counters["x_unmetered"] = ours / peer;
    state.counters["x_interp"] = per_run / tool_seconds({"wasm-interp", "--run-all-exports", module_path});
}
BENCHMARK(metered_loop)->UseManualTime()->Unit(benchmark::kMillisecond);

void discover_two_folders(benchmark::State& state) {
    const fs::path root = bench_folder() / "discovery";
    std::vector<fs::path> manifests;
    if (!fs::exists(root)) {
        for (const char* side : {"bundled", "user"}) {
            for (int i = 0; i < 128; ++i) {
                const fs::path folder = root / side / ("p" + std::to_string(i));
                write_plugin(folder, "\0asm\1\0\0\0");
                std::ofstream(folder / "plugin.json")
                    << R"({"schema_version":1,"id":")" << side[0] << i
                    << R"(","name":"Bench","version":"1","module":"m.wasm","commands":[{"id":"run","label":"Run","export":"run"}]})";
            }
        }
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().filename() == "plugin.json") manifests.push_back(entry.path());
    }
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto discovery = discover_plugins_in(root / "bundled", root / "user");
        ours += seconds_since(start);
        if (discovery.plugins.size() != 128) state.SkipWithError("discovery did not fill the registry");
        benchmark::DoNotOptimize(discovery);
    }
    std::vector<std::string> cat = {"cat"};
    for (const auto& path : manifests) cat.push_back(path.string());
    state.counters["x_cat"] = (ours / static_cast<double>(state.iterations())) / tool_seconds(cat);
}
BENCHMARK(discover_two_folders)->Unit(benchmark::kMillisecond);

}  // namespace
