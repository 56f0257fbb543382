// Opening and saving files through the file commands' read job and save encoder, each measured
// against the disk's own cost on the same machine: `x_cat` is the time over reading the file to
// nowhere (cat FILE > /dev/null), `x_iconv` over converting it to UTF-8 with iconv (legacy
// encodings), `x_cp` over copying it (cp); the floors run in the same run, best of the run on both
// sides. The peak-memory figures open the file in a child process (and build the document's rope
// from the text, as an open does) and report its largest resident size as a multiple of the file
// size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "bench_inputs.hpp"
#include "quillmark/files/file_io_worker.hpp"
#include "quillmark/files/save_encoding.hpp"
#include "quillmark/text/rope.hpp"
#include "quillmark/text/text_codecs.hpp"

namespace {

using namespace quillmark;
namespace fs = std::filesystem;

constexpr std::int64_t mib = 1024 * 1024;

fs::path bench_folder() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("quillmark-file-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("quillmark-file-bench-" + std::to_string(::getpid())), ignored);
        });
        return path;
    }();
    return folder;
}

enum class Kind : std::uint8_t { utf8, cp1252, shift_jis };

// Lines of prose; the cp1252 variant carries accented letters on every line (CR LF breaks), the
// Shift-JIS one is Japanese with a little ASCII.
const fs::path& sample_file(std::int64_t size, Kind kind) {
    static std::map<std::pair<std::int64_t, Kind>, fs::path> made;
    auto& path = made[{size, kind}];
    if (path.empty()) {
        static const char* const suffixes[] = {"-utf8.txt", "-cp1252.txt", "-sjis.txt"};
        path = bench_folder() / (std::to_string(size) + suffixes[static_cast<int>(kind)]);
        const std::string line =
            kind == Kind::cp1252 ? "Le caf\xE9 cr\xE8me br\xFBl\xE9\x65 na\xEFve, \xE0 la fran\xE7\x61ise.\r\n"
            : kind == Kind::shift_jis
                ? *encode_with_encoding("日本語のテキストとASCIIの単語、カタカナ、ひらがなを混ぜた行です。\n",
                                        TextEncoding::shift_jis)
                : "The quick brown fox jumps over the lazy dog, 0123456789.\n";
        std::ofstream out(path, std::ios::binary);
        for (std::int64_t written = 0; written < size; written += static_cast<std::int64_t>(line.size())) out << line;
    }
    return path;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double cat_seconds(const fs::path& path) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY);
    static char block[1 << 16];
    while (::read(fd, block, sizeof block) > 0) {
    }
    ::close(fd);
    return seconds_since(start);
}

double cp_seconds(const fs::path& path) {
    const fs::path copy = bench_folder() / "cp-copy.txt";
    const auto start = std::chrono::steady_clock::now();
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    const int fd = ::open(copy.c_str(), O_RDONLY);
    ::fsync(fd);  // a save forces its bytes to the disk too
    ::close(fd);
    return seconds_since(start);
}

void open_file(benchmark::State& state, Kind kind) {
    const fs::path& path = sample_file(state.range(0) * mib, kind);
    static const char* const iconv_names[] = {"UTF-8", "WINDOWS-1252", "SHIFT_JIS"};
    double ours = 1e9, cat = 1e9, iconv = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The second argument, when 1, reads the whole bytes first as a small file is read.
        auto loaded = read_and_decode_file_in_pieces(
            path, detect_encoding_value, {}, nullptr,
            state.range(1) == 1 ? std::numeric_limits<std::size_t>::max() : file_read_piece_bytes);
        ours = std::min(ours, seconds_since(start));
        if (!loaded) state.SkipWithError(loaded.error().message().c_str());
        benchmark::DoNotOptimize(loaded);
        state.PauseTiming();
        loaded = std::unexpected(FileReadError::cancelled());
        cat = std::min(cat, cat_seconds(path));
        if (kind != Kind::utf8) {
            const auto run = quillmark::bench::run_process(
                {"iconv", "-f", iconv_names[static_cast<int>(kind)], "-t", "UTF-8", path.string()});
            if (run.seconds > 0) iconv = std::min(iconv, run.seconds);
        }
        state.ResumeTiming();
    }
    state.counters["x_cat"] = ours / cat;
    if (kind != Kind::utf8) state.counters["x_iconv"] = ours / iconv;
    state.SetBytesProcessed(state.iterations() * state.range(0) * mib);
}

void BM_OpenUtf8(benchmark::State& state) { open_file(state, Kind::utf8); }
void BM_OpenCp1252(benchmark::State& state) { open_file(state, Kind::cp1252); }
void BM_OpenShiftJis(benchmark::State& state) { open_file(state, Kind::shift_jis); }

void save_file(benchmark::State& state, bool cp1252) {
    const fs::path& path = sample_file(state.range(0) * mib, cp1252 ? Kind::cp1252 : Kind::utf8);
    auto loaded = read_and_decode_file(path, detect_encoding_value);
    if (!loaded) {
        state.SkipWithError("could not open the sample");
        return;
    }
    const Rope text = take_loaded_rope(*loaded);
    const fs::path target = bench_folder() / "saved.txt";
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto saved = encode_for_save(target, text, loaded->encoding, loaded->line_ending);
        ours += seconds_since(start);
        if (!saved) state.SkipWithError(saved.error().message().c_str());
    }
    state.counters["x_cp"] = (ours / static_cast<double>(state.iterations())) / cp_seconds(path);
    state.SetBytesProcessed(state.iterations() * state.range(0) * mib);
}

void BM_SaveUtf8(benchmark::State& state) { save_file(state, false); }
void BM_SaveCp1252(benchmark::State& state) { save_file(state, true); }

// The largest resident size of a child that opens the file, as a multiple of its size: the read,
// the decoding and the document's rope (built by the read), with the rope handed on as an open
// hands it to the document. For a legacy encoding, iconv converting the same file in the same run
// is the peer: `peak_x_iconv` is our peak over its peak.
// The second argument, when 1, reads the file's whole bytes first as a small file is read, so that
// both ways are measured in the same run.
void open_peak_memory(benchmark::State& state, Kind kind, bool with_rope) {
    const fs::path& path = sample_file(state.range(0) * mib, kind);
    double multiple = 0, peak_mib = 0;
    for (auto _ : state) {
        const pid_t child = ::fork();
        if (child == 0) {
            auto loaded = read_and_decode_file_in_pieces(
                path, detect_encoding_value, {}, nullptr,
                state.range(1) == 1 ? std::numeric_limits<std::size_t>::max() : file_read_piece_bytes);
            if (loaded && with_rope) {
                const Rope text = take_loaded_rope(*loaded);
                loaded->text = std::string();
                benchmark::DoNotOptimize(text.size());
            }
            ::_exit(loaded ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        multiple = static_cast<double>(usage.ru_maxrss) * 1024.0 / static_cast<double>(state.range(0) * mib);
        peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
    state.counters["peak_x_size"] = multiple;
    state.counters["peak_mib"] = peak_mib;
    if (kind == Kind::cp1252) {
        const auto iconv = quillmark::bench::run_process({"iconv", "-f", "WINDOWS-1252", "-t", "UTF-8", path.string()});
        state.counters["iconv_peak_mib"] = iconv.peak_mib;
        state.counters["peak_x_iconv"] = peak_mib / iconv.peak_mib;
    }
}

void BM_OpenPeakMemory(benchmark::State& state) { open_peak_memory(state, Kind::utf8, false); }
void BM_OpenWithRopePeakMemory(benchmark::State& state) { open_peak_memory(state, Kind::utf8, true); }
void BM_OpenCp1252WithRopePeakMemory(benchmark::State& state) { open_peak_memory(state, Kind::cp1252, true); }

BENCHMARK(BM_OpenUtf8)->Args({1, 0})->Args({50, 0})->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCp1252)->Args({50, 0})->Args({96, 0})->Args({96, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenShiftJis)->Args({96, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUtf8)->Arg(1)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCp1252)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPeakMemory)->Args({200, 0})->Args({200, 1})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWithRopePeakMemory)->Args({200, 0})->Args({200, 1})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCp1252WithRopePeakMemory)
    ->Args({96, 0})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
