// Inspecting Windows shortcuts against the disk's own cost: 10,000 generated shortcuts, each
// pointing at a text file beside it, inspected one after another; `x_cat` is the time over reading
// the same shortcut files to nowhere (cat FILE > /dev/null for each).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quillmark/files/shortcut_inspection.hpp"
#include "shell_link_builder.hpp"

namespace {

using namespace quillmark;
namespace fs = std::filesystem;

constexpr int shortcut_count = 10000;

const std::vector<fs::path>& shortcuts() {
    static const std::vector<fs::path> made = [] {
        const fs::path folder = fs::temp_directory_path() / ("quillmark-shortcut-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("quillmark-shortcut-bench-" + std::to_string(::getpid())),
                           ignored);
        });
        std::vector<fs::path> paths;
        for (int i = 0; i < shortcut_count; ++i) {
            const std::string target = "target-" + std::to_string(i) + ".txt";
            std::ofstream(folder / target) << "text\n";
            quillmark::testing::ShellLinkFields link;
            link.local_base_path = u"C:\\Users\\someone\\Documents\\";
            link.common_path_suffix = u"unused.txt";
            link.force_no_link_info = true;  // a full LinkInfo to check, then the relative path is used
            link.relative_path = std::u16string(target.begin(), target.end());
            link.working_dir = u"C:\\Users\\someone";
            const fs::path path = folder / ("link-" + std::to_string(i) + ".lnk");
            std::ofstream(path, std::ios::binary) << quillmark::testing::build_shell_link(link).bytes;
            paths.push_back(path);
        }
        return paths;
    }();
    return made;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double cat_seconds(const std::vector<fs::path>& paths) {
    const auto start = std::chrono::steady_clock::now();
    static char block[1 << 16];
    for (const auto& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        while (::read(fd, block, sizeof block) > 0) {
        }
        ::close(fd);
    }
    return seconds_since(start);
}

void BM_InspectShortcuts(benchmark::State& state) {
    const auto& paths = shortcuts();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& path : paths) {
            auto inspected = inspect_shortcut(path);
            if (!inspected) state.SkipWithError(shortcut_inspection_error_text(inspected.error()).c_str());
            benchmark::DoNotOptimize(inspected);
        }
        ours += seconds_since(start);
        // The peer runs beside each pass, so both see the same load of a shared machine.
        state.PauseTiming();
        theirs += cat_seconds(paths);
        state.ResumeTiming();
    }
    state.counters["x_cat"] = ours / theirs;
    state.SetItemsProcessed(state.iterations() * shortcut_count);
}

BENCHMARK(BM_InspectShortcuts)->Unit(benchmark::kMillisecond);

}  // namespace
