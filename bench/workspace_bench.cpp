// Folder as Workspace and project workspace figures: indexing 50,000 entries against `find` on the
// same tree, a quick-open keystroke over 3 × 50,000 entries against a bare lower-cased substring
// scan, and a 100,000-entry project workspace's load and save against pugixml's parse alone. The
// save is also shown without its durable write: the generated text alone, and the same bytes
// through the same atomic writer, which forces the file and its folder to disk. Load, save and
// parse are timed both in a loop and once each in a fresh process, as at start-up and exit.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "once_per_process.hpp"
#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/project_workspace/project_workspace.hpp"
#include "quillmark/workspace/workspace_rows.hpp"

namespace fs = std::filesystem;
using namespace quillmark;

namespace {

const fs::path& tree() {
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / "quillmark-workspace-bench";
        if (!fs::exists(dir / "done")) {
            for (int f = 0; f < 100; ++f) {
                fs::create_directories(dir / fmt::format("folder{}", f));
                for (int i = 0; i < 499; ++i) std::ofstream(dir / fmt::format("folder{}/file{}.txt", f, i));
            }
            std::ofstream(dir / "done");
        }
        return dir;
    }();
    return root;
}

std::vector<WorkspaceRootIndex> index_roots(const std::vector<fs::path>& roots) {
    auto [sender, receiver] = make_channel<WorkspaceIndexEvent>(unbounded);
    run_workspace_indexing(roots, new_shared_flag(), 1, std::move(sender));
    std::vector<WorkspaceRootIndex> records;
    while (auto event = receiver.recv()) {
        if (auto* done = std::get_if<WorkspaceIndexFinished>(&*event)) records = std::move(done->records);
    }
    return records;
}

void BM_IndexFiftyThousand(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(index_roots({tree()}));
}
BENCHMARK(BM_IndexFiftyThousand)->Unit(benchmark::kMillisecond);

void BM_FindSameTree(benchmark::State& state) {
    const std::string command = "find '" + tree().string() + "' > /dev/null";
    for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(BM_FindSameTree)->Unit(benchmark::kMillisecond);

void BM_FilterKeystroke(benchmark::State& state) {
    const auto one = index_roots({tree()});
    std::vector<WorkspaceRootIndex> records{one[0], one[0], one[0]};
    records[1].root = "/b";
    records[2].root = "/c";
    for (auto _ : state) {
        benchmark::DoNotOptimize(list_visible_workspace_entries(records, {}, "file42", workspace_row_limit));
    }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_BareSubstringScan(benchmark::State& state) {
    const auto one = index_roots({tree()});
    std::vector<std::string> paths;
    for (int r = 0; r < 3; ++r) {
        for (const auto& entry : one[0].entries) paths.push_back(plain_display_text(entry.relative_path));
    }
    for (auto _ : state) {
        std::size_t hits = 0;
        for (const auto& path : paths) hits += unicode_lower(path).find("file42") != std::string::npos;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_BareSubstringScan)->Unit(benchmark::kMillisecond);

const fs::path& big_workspace() {
    static const fs::path file = [] {
        const fs::path path = fs::temp_directory_path() / "quillmark-bench.workspace";
        std::vector<Project> projects(1);
        projects[0].name = "Big";
        for (int i = 0; i < 99999; ++i) projects[0].items.push_back({ProjectFile{fmt::format("/data/file{}.txt", i)}});
        (void)write_project_workspace(projects, path);
        return path;
    }();
    return file;
}

// Rounds that free all they took leave it at the top of the heap, and glibc gives the top back to
// the system once it passes a threshold that follows the largest block it has freed so far: the
// setup's, here. The next round then faults every page in again (about 10 µs a page on this
// machine class), so a figure depended on which side of that line a round ended. The load and its
// peer run with freed memory kept, so both measure their work.
void keep_freed_memory() { mallopt(M_TRIM_THRESHOLD, 256 << 20); }

// The load against the floor below: each round both read the same file from the page cache and
// drop what they built. pugixml's load_file reads it and parses it with its default options; the
// load also checks the bytes are UTF-8, parses them in place, and builds the 100,000 entries,
// their paths in one shared block, which are freed again when the result is dropped.
void BM_ProjectLoad(benchmark::State& state) {
    (void)big_workspace();  // written once, outside the measured loop
    keep_freed_memory();
    for (auto _ : state) benchmark::DoNotOptimize(load_project_workspace(big_workspace()));
}
BENCHMARK(BM_ProjectLoad)->Unit(benchmark::kMillisecond);

void BM_ProjectSave(benchmark::State& state) {
    const auto loaded = load_project_workspace(big_workspace());
    const fs::path out = fs::temp_directory_path() / "quillmark-bench-out.workspace";
    for (auto _ : state) benchmark::DoNotOptimize(write_project_workspace(loaded->projects, out));
}
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond);

void BM_ProjectText(benchmark::State& state) {
    const auto loaded = load_project_workspace(big_workspace());
    const fs::path out = fs::temp_directory_path() / "quillmark-bench-out.workspace";
    for (auto _ : state) benchmark::DoNotOptimize(project_workspace_text(loaded->projects, out));
}
BENCHMARK(BM_ProjectText)->Unit(benchmark::kMillisecond);

// The floor of a save: the same bytes through the same atomic writer.
void BM_DurableWriteFloor(benchmark::State& state) {
    const auto loaded = load_project_workspace(big_workspace());
    const fs::path out = fs::temp_directory_path() / "quillmark-bench-out.workspace";
    const std::string text = project_workspace_text(loaded->projects, out).value();
    for (auto _ : state) benchmark::DoNotOptimize(write_file_atomically(out, text, SymlinkPolicy::follow));
}
BENCHMARK(BM_DurableWriteFloor)->Unit(benchmark::kMillisecond);

void BM_PugixmlParse(benchmark::State& state) {
    (void)big_workspace();
    keep_freed_memory();
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_file(big_workspace().c_str()));
    }
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);

// The same load, save and parse once each in a process of their own, as a workspace is read at
// start-up or written at exit: every page they touch is fresh.
void BM_ProjectLoadOnce(benchmark::State& state) {
    (void)big_workspace();
    quillmark::bench::run_once_per_process(state,
                                           [] { benchmark::DoNotOptimize(load_project_workspace(big_workspace())); });
}
BENCHMARK(BM_ProjectLoadOnce)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ProjectSaveOnce(benchmark::State& state) {
    const auto loaded = load_project_workspace(big_workspace());
    const fs::path out = fs::temp_directory_path() / "quillmark-bench-out.workspace";
    quillmark::bench::run_once_per_process(
        state, [&] { benchmark::DoNotOptimize(write_project_workspace(loaded->projects, out)); });
}
BENCHMARK(BM_ProjectSaveOnce)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_PugixmlParseOnce(benchmark::State& state) {
    (void)big_workspace();
    quillmark::bench::run_once_per_process(state, [] {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_file(big_workspace().c_str()));
    });
}
BENCHMARK(BM_PugixmlParseOnce)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
