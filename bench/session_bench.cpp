// Session files and recovery requests. Writing and reading a 100 MiB session whose text is full of
// characters that need escapes, against writing and reading the same byte count raw; and posting
// a recovery request over 10 documents of 100 MiB against 10 of 1 MiB (a request shares the
// documents' ropes, so its cost should not follow the text size).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_inputs.hpp"
#include "quillmark/base/atomic_write.hpp"
#include "quillmark/sessions/recovery_worker.hpp"

namespace {

using namespace quillmark;

constexpr std::size_t mib = 1 << 20;

// Prose with a quote, a backslash, a tab and a line break every few dozen bytes.
std::string escaped_text(std::size_t bytes) {
    std::string text;
    text.reserve(bytes);
    bench::Random random;
    while (text.size() < bytes) {
        text += bench::english_words[random.next() % bench::english_words.size()];
        switch (random.next() % 8) {
            case 0:
                text += "\"q\"";
                break;
            case 1:
                text += "\\";
                break;
            case 2:
                text += "\t";
                break;
            case 3:
                text += "\n";
                break;
            default:
                text += " ";
                break;
        }
    }
    text.resize(bytes);
    return text;
}

SavedSession large_session() {
    SavedSession session;
    SessionDocumentData document;
    document.text = escaped_text(100 * mib);
    document.dirty = true;
    session.documents.push_back(std::move(document));
    return session;
}

void BM_SessionWriteRead100MiB(benchmark::State& state) {
    const SavedSession session = large_session();
    std::filesystem::create_directories(bench::bench_dir());
    const auto path = bench::bench_dir() / "bench.qmsession";
    for (auto _ : state) {
        auto written = write_session_file(path, session);
        auto read = read_session_file(path);
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SessionWriteRead100MiB)->Unit(benchmark::kMillisecond);

// The floor: the same byte count written atomically and read back without JSON.
void BM_RawWriteRead100MiB(benchmark::State& state) {
    const std::string bytes = escaped_text(100 * mib + 20 * mib);
    std::filesystem::create_directories(bench::bench_dir());
    const auto path = bench::bench_dir() / "bench.raw";
    for (auto _ : state) {
        auto written = write_file_atomically(path, bytes, SymlinkPolicy::refuse);
        std::ifstream in(path, std::ios::binary);
        std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_RawWriteRead100MiB)->Unit(benchmark::kMillisecond);

// Posting only: the worker is never run, so each post replaces the waiting request.
void BM_PostRecoveryRequest(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0)) * mib;
    const std::string text(size, 'x');
    DocumentManager manager;
    SplitLayout layout;
    for (int i = 0; i < 10; ++i) {
        DocumentContent content;
        content.text = Rope(text);
        NewDocumentOptions options;
        options.dirty = true;
        const DocumentId id = manager.add_document_entry(std::move(content), options).value();
        open_tab_in_active_view(layout, id);
    }
    RecoverySource source{bench::bench_dir() / "never-written.json", std::nullopt, nullptr};
    RecoveryWorkerParts parts = make_recovery_worker(std::move(source), system_clock());
    const SessionRestores restores;
    for (auto _ : state) {
        benchmark::DoNotOptimize(post_recovery_request(*parts.handoff, system_clock(), manager, layout, restores, 0.5,
                                                       std::chrono::seconds(60), true));
    }
    state.counters["document_mib"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PostRecoveryRequest)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
