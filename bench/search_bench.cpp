// The search engine against ripgrep and GNU grep on the same inputs, reported side by side.
// Inputs are generated once under QM_BENCH_DIR (default /tmp/quillmark-bench), never in the
// source tree: a text file of QM_BENCH_FILE_BYTES bytes (default 1 GiB) and a tree of
// QM_BENCH_TREE_FILES files (default 100,000), a 1 GiB text with error numbers for the regular
// expression, and a real tree (four copies of /usr/include and /usr/share, removed afterwards, or
// QM_BENCH_REAL_TREE). The side-by-side runs time ours and the peers in
// turn within each iteration after warming the page cache and report medians: they are the
// figures to quote on a loaded machine. Run the release build:
//   cmake --preset release && cmake --build --preset release --target search_bench
//   build/release/bench/search_bench
// Single-file runs map the file from the page cache each iteration, as ripgrep does; the
// tree runs use one thread on every side (ripgrep with -j1).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_inputs.hpp"
#include "quillmark/search/file_replace.hpp"
#include "quillmark/search/file_search.hpp"
#include "quillmark/search/matching.hpp"
#include "quillmark/search/search_query.hpp"
#include "quillmark/text/document_text.hpp"
#include "quillmark/text/encoding_detection.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillmark;

const char* literal_pattern = "Sherlock Holmes";
const char* regex_pattern = "[A-Z][a-z]+ing";
const char* tree_pattern = "Moriarty";

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text ? std::strtoull(text, nullptr, 10) : fallback;
}

using quillmark::bench::bench_dir;
using quillmark::bench::english_words;
using quillmark::bench::Random;

std::string generate_line(Random& random) {
    std::string line;
    const std::size_t target = 40 + random.next() % 60;
    while (line.size() < target) {
        const std::uint64_t roll = random.next();
        if (roll % 2000 == 0) {
            line += literal_pattern;
        } else if (roll % 50'000 == 1) {
            line += "Moriarty";
        } else {
            line += english_words[roll % english_words.size()];
        }
        line += ' ';
    }
    line.back() = '\n';
    return line;
}

// The corpus of `bytes` bytes, written once under `name`; `mark` may change each generated line.
fs::path write_corpus(std::uint64_t bytes, const std::string& name = "corpus",
                      const std::function<void(std::string&, Random&)>& mark = {}) {
    fs::create_directories(bench_dir());
    const fs::path file = bench_dir() / (name + "-" + std::to_string(bytes) + ".txt");
    std::error_code error;
    if (fs::file_size(file, error) == bytes) return file;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    Random random;
    std::string block;
    std::uint64_t written = 0;
    while (written < bytes) {
        block.clear();
        while (block.size() < (1 << 20)) {
            std::string line = generate_line(random);
            if (mark) mark(line, random);
            block += line;
        }
        const std::uint64_t take = std::min<std::uint64_t>(block.size(), bytes - written);
        out.write(block.data(), static_cast<std::streamsize>(take));
        written += take;
    }
    return file;
}

const fs::path& corpus_file() {
    static const fs::path path = write_corpus(env_number("QM_BENCH_FILE_BYTES", std::uint64_t{1} << 30));
    return path;
}

const fs::path& corpus_tree() {
    static const fs::path path = [] {
        const std::uint64_t files = env_number("QM_BENCH_TREE_FILES", 100'000);
        const fs::path root = bench_dir() / ("tree-" + std::to_string(files));
        const fs::path done = bench_dir() / ("tree-" + std::to_string(files) + ".done");
        if (fs::exists(done)) return root;
        fs::remove_all(root);
        Random random;
        for (std::uint64_t i = 0; i < files; ++i) {
            const fs::path folder = root / ("d" + std::to_string(i / 1000)) / ("e" + std::to_string(i / 100 % 10));
            if (i % 100 == 0) fs::create_directories(folder);
            std::string content;
            const std::size_t lines = 10 + random.next() % 40;
            for (std::size_t l = 0; l < lines; ++l) content += generate_line(random);
            std::ofstream(folder / ("f" + std::to_string(i) + ".txt"), std::ios::binary) << content;
        }
        std::ofstream{done};
        return root;
    }();
    return path;
}

// The file mapped into memory, as ripgrep reads one large file.
class MappedFile {
public:
    explicit MappedFile(const fs::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        size_ = fs::file_size(path);
        data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data_ != MAP_FAILED) ::madvise(data_, size_, MADV_SEQUENTIAL | MADV_WILLNEED);
        ::close(fd);
    }
    ~MappedFile() {
        if (data_ != MAP_FAILED) ::munmap(data_, size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    [[nodiscard]] std::string_view view() const {
        return data_ == MAP_FAILED ? std::string_view() : std::string_view(static_cast<const char*>(data_), size_);
    }

private:
    void* data_ = MAP_FAILED;
    std::size_t size_ = 0;
};

CompiledSearchQuery compile(const char* pattern, SearchMode mode, SearchOptions options = {}) {
    return compile_search_query(pattern, mode, options).value().value();
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void run_tool(benchmark::State& state, const std::string& command) {
    if (std::system("command -v rg > /dev/null 2>&1") != 0 && command.starts_with("rg ")) {
        state.SkipWithError("ripgrep is not installed (apt-get install ripgrep)");
        return;
    }
    for (auto _ : state) {
        // GNU grep stops at the first match when its output is /dev/null: write to a file instead.
        const int status = std::system((command + " > " + quoted(bench_dir() / "tool-output.txt")).c_str());
        benchmark::DoNotOptimize(status);
    }
}

// Single file: map it and count every match, as `rg --count-matches` and `grep -o | wc -l` do.
void single_file(benchmark::State& state, const char* pattern, SearchMode mode, SearchOptions options) {
    const fs::path& file = corpus_file();
    const auto query = compile(pattern, mode, options);
    std::size_t matches = 0;
    for (auto _ : state) {
        const MappedFile mapped(file);
        MatchIterator iterator(query, mapped.view());
        matches = 0;
        while (iterator.next()) ++matches;
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}

void literal_quillmark(benchmark::State& state) {
    single_file(state, literal_pattern, SearchMode::normal, {.match_case = true});
}
void literal_rg(benchmark::State& state) {
    run_tool(state, fmt::format("rg --count-matches -F '{}' {}", literal_pattern, quoted(corpus_file())));
}
void literal_grep(benchmark::State& state) {
    run_tool(state, fmt::format("grep -o -F '{}' {} | wc -l", literal_pattern, quoted(corpus_file())));
}
void literal_nocase_quillmark(benchmark::State& state) {
    single_file(state, literal_pattern, SearchMode::normal, {.match_case = false});
}
void literal_nocase_rg(benchmark::State& state) {
    run_tool(state, fmt::format("rg --count-matches -i -F '{}' {}", literal_pattern, quoted(corpus_file())));
}
void literal_nocase_grep(benchmark::State& state) {
    run_tool(state, fmt::format("grep -o -i -F '{}' {} | wc -l", literal_pattern, quoted(corpus_file())));
}
void regex_quillmark(benchmark::State& state) {
    single_file(state, regex_pattern, SearchMode::regex, {.match_case = true});
}
void regex_rg(benchmark::State& state) {
    run_tool(state, fmt::format("rg --count-matches '{}' {}", regex_pattern, quoted(corpus_file())));
}
void regex_grep(benchmark::State& state) {
    run_tool(state, fmt::format("grep -o -E '{}' {} | wc -l", regex_pattern, quoted(corpus_file())));
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a shell command with its output to a file (GNU grep stops at the first match when its
// output is /dev/null); the seconds it took.
double timed_command(const std::string& command, const fs::path& output) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(std::system((command + " > " + quoted(output)).c_str()));
    return seconds_since(start);
}

// The sum of the counts of `tool -c` output lines ("path:count").
std::uint64_t summed_counts(const fs::path& output) {
    std::ifstream in(output);
    std::uint64_t sum = 0;
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.rfind(':');
        if (colon != std::string::npos) sum += std::strtoull(line.c_str() + colon + 1, nullptr, 10);
    }
    return sum;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Find in Files over the tree against `rg -j1` and `grep -r`, each iteration running all three
// in turn after one untimed pass of each has filled the page cache; medians of the run, and
// `x_rg` and `x_grep` are ours over theirs. All three must find the same matching lines.
void tree_side_by_side(benchmark::State& state) {
    if (std::system("command -v rg > /dev/null 2>&1") != 0) {
        state.SkipWithError("ripgrep is not installed (apt-get install ripgrep)");
        return;
    }
    const fs::path& root = corpus_tree();
    const auto query = compile(tree_pattern, SearchMode::normal, {.match_case = true});
    FileSearchPreferences preferences;
    preferences.respect_gitignore = false;
    auto request = new_file_search_request(root, "", true, preferences);
    request.max_results = file_search_max_results_bound;
    std::atomic<bool> cancel{false};
    const std::string rg = fmt::format("rg -j1 -c '{}' {}", tree_pattern, quoted(root));
    const std::string grep = fmt::format("grep -r -c '{}' {}", tree_pattern, quoted(root));
    const fs::path rg_out = bench_dir() / "tree-rg.txt";
    const fs::path grep_out = bench_dir() / "tree-grep.txt";
    const auto ours = [&] { return find_in_files(request, query, cancel, {}).value(); };
    // The warm-up passes, which also give the hits to compare.
    const auto summary = ours();
    timed_command(rg, rg_out);
    timed_command(grep, grep_out);
    std::set<std::pair<fs::path, std::uint64_t>> lines;
    for (const auto& hit : summary.hits) lines.emplace(hit.path, hit.match.line);
    if (lines.size() != summed_counts(rg_out) || lines.size() != summed_counts(grep_out)) {
        state.SkipWithError("the matching lines differ from ripgrep's or grep's");
        return;
    }
    std::vector<double> qm_s, rg_s, grep_s;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ours());
        qm_s.push_back(seconds_since(start));
        rg_s.push_back(timed_command(rg, rg_out));
        grep_s.push_back(timed_command(grep, grep_out));
    }
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["qm_s"] = median(qm_s);
    state.counters["rg_s"] = median(rg_s);
    state.counters["grep_s"] = median(grep_s);
    state.counters["x_rg"] = median(qm_s) / median(rg_s);
    state.counters["x_grep"] = median(qm_s) / median(grep_s);
}

// Replace in Files over 10,000 files of which 1,000 hold the word: each iteration turns the word
// into its partner and the next one back, so both sides always rewrite the same 1,000 files (an
// even iteration count leaves the tree as generated). The peer is `grep -rlZ … | xargs -0 sed -i`.
const char* replace_words[2] = {"Lestrade", "Gregson"};

const fs::path& replace_tree() {
    static const fs::path path = [] {
        const fs::path root = bench_dir() / "replace-tree-10000";
        fs::remove_all(root);
        Random random;
        for (int i = 0; i < 10'000; ++i) {
            const fs::path folder = root / ("d" + std::to_string(i / 100));
            if (i % 100 == 0) fs::create_directories(folder);
            std::string content;
            const std::size_t lines = 10 + random.next() % 40;
            for (std::size_t l = 0; l < lines; ++l) content += generate_line(random);
            if (i % 10 == 0) content += std::string("Inspector ") + replace_words[0] + " called.\n";
            std::ofstream(folder / ("f" + std::to_string(i) + ".txt"), std::ios::binary) << content;
        }
        return root;
    }();
    return path;
}

// What the durability of a replacement costs at least: 1,000 new files of the changed files' size
// written and synced, and their 100 folders synced once each, by `threads` threads taking the
// folders in turn (one: one file after another).
double durability_floor(const fs::path& scratch, std::size_t file_bytes, int threads) {
    fs::remove_all(scratch);
    for (int folder = 0; folder < 100; ++folder) fs::create_directories(scratch / std::to_string(folder));
    const std::string bytes(file_bytes, 'x');
    const auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&, t] {
                for (int folder = t; folder < 100; folder += threads) {
                    const fs::path dir = scratch / std::to_string(folder);
                    for (int i = 0; i < 10; ++i) {
                        const int fd =
                            ::open((dir / std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
                        ::fsync(fd);
                        ::close(fd);
                    }
                    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    ::fsync(dir_fd);
                    ::close(dir_fd);
                }
            });
        }
    }
    const double seconds = seconds_since(start);
    fs::remove_all(scratch);
    return seconds;
}

// Replace in Files against `grep -rlZ … | xargs -0 sed -i`, in turn in each iteration: ours turns
// the word into its partner and sed turns it back, so both rewrite the same 1,000 files. Medians;
// `x_sed` is ours over sed's, `x_sed_above_floor` the same without the cost of syncing the files
// and their folders to disk one after another, which sed does not do (`floor_s`), and
// `x_sed_above_parallel_floor` without that cost when eight files are synced at a time, as ours
// does (`parallel_floor_s`).
void replace_side_by_side(benchmark::State& state) {
    const fs::path& root = replace_tree();
    FileSearchPreferences preferences;
    preferences.respect_gitignore = false;
    const auto request = new_file_search_request(root, "", true, preferences);
    std::atomic<bool> cancel{false};
    const auto query = compile(replace_words[0], SearchMode::normal, {.match_case = true});
    const std::string sed = fmt::format("grep -rlZ '{1}' {2} | xargs -0 sed -i 's/{1}/{0}/g'", replace_words[0],
                                        replace_words[1], quoted(root));
    std::vector<double> qm_s, sed_s, floor_s, parallel_floor_s;
    std::uint64_t changed = 0;
    std::size_t file_bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto summary = replace_in_files(request, query, replace_words[1], cancel, {}).value();
        qm_s.push_back(seconds_since(start));
        changed = summary.files_changed;
        if (!summary.changed_files.empty()) file_bytes = fs::file_size(summary.changed_files.front());
        sed_s.push_back(timed_command(sed, bench_dir() / "replace-sed.txt"));
        floor_s.push_back(durability_floor(bench_dir() / "replace-floor", file_bytes, 1));
        parallel_floor_s.push_back(durability_floor(bench_dir() / "replace-floor", file_bytes, 8));
    }
    if (changed != 1'000) state.SkipWithError("expected 1,000 changed files");
    state.counters["qm_s"] = median(qm_s);
    state.counters["sed_s"] = median(sed_s);
    state.counters["floor_s"] = median(floor_s);
    state.counters["x_sed"] = median(qm_s) / median(sed_s);
    state.counters["x_sed_above_floor"] = (median(qm_s) - median(floor_s)) / median(sed_s);
    state.counters["parallel_floor_s"] = median(parallel_floor_s);
    state.counters["x_sed_above_parallel_floor"] = (median(qm_s) - median(parallel_floor_s)) / median(sed_s);
}

// `qm-inspect find` of a literal in a 256 MiB file, which it reads a block at a time into one
// buffer, against ripgrep reading the file the same way (-j1 --no-mmap) and printing the same line
// and column: both as processes in the same run, best of the run on each side; `x_rg` is ours over
// ripgrep's.
void inspect_find_vs_rg(benchmark::State& state) {
    static const fs::path file = write_corpus(std::uint64_t{256} << 20);
    double ours = 1e9, rg = 1e9, peak_mib = 0;
    for (auto _ : state) {
        const auto run =
            quillmark::bench::run_process({QM_INSPECT_BINARY, "find", "--case", literal_pattern, file.string()});
        const auto peer = quillmark::bench::run_process(
            {"rg", "-j1", "--no-mmap", "-n", "--column", "-F", literal_pattern, file.string()});
        if (run.seconds < 0 || peer.seconds < 0) {
            state.SkipWithError("qm-inspect or rg could not be started");
            return;
        }
        ours = std::min(ours, run.seconds);
        rg = std::min(rg, peer.seconds);
        peak_mib = run.peak_mib;
    }
    state.counters["qm_s"] = ours;
    state.counters["rg_s"] = rg;
    state.counters["x_rg"] = ours / rg;
    state.counters["peak_x_size"] = peak_mib / 256.0;
}

// A 1 GiB text of the corpus's lines where about one line in 700 ends in an error number: "error
// 404", "errno  123" (written once).
const fs::path& regex_corpus() {
    static const fs::path path = write_corpus(env_number("QM_BENCH_FILE_BYTES", std::uint64_t{1} << 30), "regex-corpus",
                                              [](std::string& line, Random& random) {
                                                  const std::uint64_t roll = random.next() % 1400;
                                                  if (roll < 2) {
                                                      line.back() = ' ';
                                                      line += roll == 0 ? "error 404\n" : "errno  123\n";
                                                  }
                                              });
    return path;
}

// `qm-inspect find` of a regular expression whose \s may cross lines, over 1 GiB, against ripgrep
// reading the file the same way (-j1 --no-mmap) and printing line and column: both as processes in
// the same run, best of the run on each side; `x_rg` is ours over ripgrep's, `peak_mib` our largest
// resident size. Both must print the same number of hits (none of them crosses a line here).
void inspect_regex_find_vs_rg(benchmark::State& state) {
    const fs::path& file = regex_corpus();
    const char* pattern = "err(or|no)\\s+\\d{3}";
    const fs::path ours_out = bench_dir() / "regex-ours.txt";
    const fs::path rg_out = bench_dir() / "regex-rg.txt";
    const std::string ours_command =
        fmt::format("'{}' find --mode regex --case '{}' {}", QM_INSPECT_BINARY, pattern, quoted(file));
    const std::string rg_command = fmt::format("rg -j1 --no-mmap -n --column '{}' {}", pattern, quoted(file));
    timed_command(ours_command, ours_out);
    timed_command(rg_command, rg_out);
    const auto lines = [](const fs::path& path) {
        std::ifstream in(path);
        std::uint64_t count = 0;
        for (std::string line; std::getline(in, line);) ++count;
        return count;
    };
    if (lines(ours_out) != lines(rg_out) || lines(ours_out) == 0) {
        state.SkipWithError("the hits differ from ripgrep's");
        return;
    }
    double ours = 1e9, rg = 1e9, peak_mib = 0;
    for (auto _ : state) {
        const auto run = quillmark::bench::run_process(
            {QM_INSPECT_BINARY, "find", "--mode", "regex", "--case", pattern, file.string()});
        const auto peer =
            quillmark::bench::run_process({"rg", "-j1", "--no-mmap", "-n", "--column", pattern, file.string()});
        if (run.seconds < 0 || peer.seconds < 0) {
            state.SkipWithError("qm-inspect or rg could not be started");
            return;
        }
        ours = std::min(ours, run.seconds);
        rg = std::min(rg, peer.seconds);
        peak_mib = std::max(peak_mib, run.peak_mib);
    }
    state.counters["hits"] = static_cast<double>(lines(ours_out));
    state.counters["qm_s"] = ours;
    state.counters["rg_s"] = rg;
    state.counters["x_rg"] = ours / rg;
    state.counters["peak_mib"] = peak_mib;
}

// The word Replace in Files turns into its partner and back on the real tree, and the partner,
// which occurs nowhere in it.
const char* real_replace_words[2] = {"__BEGIN_DECLS", "QmBeginDecls7"};

// A tree as users search it: QM_BENCH_REAL_TREE, or four copies of /usr/include and one of
// /usr/share made under the bench folder for the run as hard links (removed when the benchmark
// ends), with a root .gitignore for the runs that apply it. The files that hold the replaced word
// are made copies of their own, so that Replace in Files never writes through a link.
class RealTree {
public:
    RealTree() {
        if (const char* given = std::getenv("QM_BENCH_REAL_TREE")) {
            root_ = given;
            return;
        }
        root_ = bench_dir() / "real-tree";
        owned_ = true;
        fs::remove_all(root_);
        fs::create_directories(root_);
        for (int i = 1; i <= 4; ++i) link_copy("/usr/include", root_ / ("include" + std::to_string(i)));
        link_copy("/usr/share", root_ / "share");
        std::ofstream(root_ / ".gitignore") << "*.gz\n*.png\nlocale/\n";
        unlink_holders(real_replace_words[0]);
        unlink_holders(real_replace_words[1]);
    }
    ~RealTree() {
        std::error_code error;
        if (owned_) fs::remove_all(root_, error);
    }
    RealTree(const RealTree&) = delete;
    RealTree& operator=(const RealTree&) = delete;
    [[nodiscard]] const fs::path& root() const { return root_; }
    // Whether Replace in Files may write in it: only in a tree the benchmark made.
    [[nodiscard]] bool owned() const { return owned_; }

private:
    static void link_copy(const fs::path& from, const fs::path& to) {
        benchmark::DoNotOptimize(
            std::system(fmt::format("cp -al {} {} 2>/dev/null", quoted(from), quoted(to)).c_str()));
    }
    // Every regular file that holds `word` becomes a file of its own with the same bytes.
    void unlink_holders(const char* word) const {
        const fs::path list = bench_dir() / "real-tree-holders.txt";
        benchmark::DoNotOptimize(std::system(
            fmt::format("grep -rlF -- '{}' {} > {} 2>/dev/null", word, quoted(root_), quoted(list)).c_str()));
        std::ifstream in(list);
        for (std::string line; std::getline(in, line);) {
            const fs::path file(line);
            std::error_code error;
            if (!fs::is_regular_file(fs::symlink_status(file, error))) continue;
            std::string bytes;
            {
                std::ifstream source(file, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(source), {});
            }
            const auto permissions = fs::status(file, error).permissions();
            fs::remove(file, error);
            std::ofstream(file, std::ios::binary) << bytes;
            fs::permissions(file, permissions, error);
        }
        fs::remove(list);
    }
    fs::path root_;
    bool owned_ = false;
};

const RealTree& real_tree() {
    static const RealTree tree;
    return tree;
}

// The time the statistical guess takes over the samples of the tree's files that need it (neither
// UTF-8, nor marked, nor certainly undecodable): what detection must spend whatever else is made
// fast.
double guess_floor_seconds(const fs::path& root) {
    double seconds = 0;
    std::string bytes;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        std::error_code error;
        if (!it->is_regular_file(error) || it->is_symlink(error) ||
            it->file_size(error) > file_search_default_max_file_bytes) {
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
            continue;
        if (!decode_search_file_bytes(std::string(bytes)) && detection_fails_certainly(bytes, bytes.size())) continue;
        std::string normalized;
        const Utf8TextScan scan = scan_utf8_text(bytes, normalized);
        if (!scan.first_invalid) continue;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(guess_encoding_statistically(
            std::string_view(bytes).substr(0, std::min(bytes.size(), detection_sample_bytes))));
        seconds += seconds_since(start);
    }
    return seconds;
}

// Find and Replace in Files over the real tree against `rg -j1` and `grep -rn`, each iteration
// running all in turn after one untimed pass of each has filled the page cache; medians. Ours
// with the default options (binary files skipped) and with binary files decoded like any other
// (as qm-inspect find-in-files does without --skip-binary), against `rg -j1 --no-ignore
// --hidden`; with the root .gitignore applied against `rg -j1 --no-require-git`; Replace in Files
// with the default options against `grep -rlZ … | xargs -0 sed -i`, ours turning a word that some
// 700 headers hold into its partner and sed turning it back, so that both rewrite the same files
// (in a tree the benchmark made only). `guess_floor_s` is the statistical guess the tree's
// legacy-encoded files need.
void real_tree_side_by_side(benchmark::State& state) {
    if (std::system("command -v rg > /dev/null 2>&1") != 0) {
        state.SkipWithError("ripgrep is not installed (apt-get install ripgrep)");
        return;
    }
    const fs::path& root = real_tree().root();
    const auto query = compile(tree_pattern, SearchMode::normal, {.match_case = true});
    const auto request_with = [&](bool skip_binary, bool gitignore) {
        FileSearchPreferences preferences;
        preferences.skip_binary_files = skip_binary;
        preferences.respect_gitignore = gitignore;
        preferences.excluded_folders = "";
        return new_file_search_request(root, "", true, preferences);
    };
    std::atomic<bool> cancel{false};
    const fs::path out = bench_dir() / "real-tree-out.txt";
    const std::string rg = fmt::format("rg -j1 --no-ignore --hidden -c '{}' {}", tree_pattern, quoted(root));
    const std::string rg_ignoring = fmt::format("rg -j1 --no-require-git -c '{}' {}", tree_pattern, quoted(root));
    const std::string grep = fmt::format("grep -rn '{}' {}", tree_pattern, quoted(root));
    struct Side {
        const char* name;
        std::function<void()> run;
        std::vector<double> seconds;
    };
    std::vector<Side> sides = {
        {"qm_default_s",
         [&] { benchmark::DoNotOptimize(find_in_files(request_with(true, false), query, cancel, {})); }},
        {"qm_decode_all_s",
         [&] { benchmark::DoNotOptimize(find_in_files(request_with(false, false), query, cancel, {})); }},
        {"qm_gitignore_s",
         [&] { benchmark::DoNotOptimize(find_in_files(request_with(true, true), query, cancel, {})); }},
        {"rg_s", [&] { timed_command(rg, out); }},
        {"rg_gitignore_s", [&] { timed_command(rg_ignoring, out); }},
        {"grep_s", [&] { timed_command(grep, out); }},
    };
    // Ours first, then sed, in every pass: each undoes the other.
    const auto replaced = compile(real_replace_words[0], SearchMode::normal, {.match_case = true});
    std::uint64_t changed = 0;
    if (real_tree().owned()) {
        sides.push_back({"qm_replace_s", [&] {
                             const auto summary = replace_in_files(request_with(true, false), replaced,
                                                                   real_replace_words[1], cancel, {});
                             changed = summary ? summary->files_changed : 0;
                         }});
        sides.push_back({"sed_s", [&] {
                             timed_command(fmt::format("grep -rlZF '{1}' {2} | xargs -0 sed -i 's/{1}/{0}/g'",
                                                       real_replace_words[0], real_replace_words[1], quoted(root)),
                                           out);
                         }});
    }
    for (Side& side : sides) side.run();
    for (auto _ : state) {
        for (Side& side : sides) {
            const auto start = std::chrono::steady_clock::now();
            side.run();
            side.seconds.push_back(seconds_since(start));
        }
    }
    std::map<std::string, double> m;
    for (const Side& side : sides) m[side.name] = state.counters[side.name] = median(side.seconds);
    state.counters["x_rg_default"] = m["qm_default_s"] / m["rg_s"];
    state.counters["x_rg_decode_all"] = m["qm_decode_all_s"] / m["rg_s"];
    state.counters["x_grep_default"] = m["qm_default_s"] / m["grep_s"];
    state.counters["x_rg_gitignore"] = m["qm_gitignore_s"] / m["rg_gitignore_s"];
    if (real_tree().owned()) {
        state.counters["replaced_files"] = static_cast<double>(changed);
        state.counters["x_sed_replace"] = m["qm_replace_s"] / m["sed_s"];
    }
    const double floor = guess_floor_seconds(root);
    state.counters["guess_floor_s"] = floor;
    state.counters["x_rg_decode_all_above_floor"] = (m["qm_decode_all_s"] - floor) / m["rg_s"];
}

// A tree of 12,000 small files where every other file is binary (a NUL early in it) and each text
// file holds 60 lines with the word among 80: 360,000 hits, written once.
const fs::path& hit_dense_tree() {
    static const fs::path path = [] {
        const fs::path root = bench_dir() / "hit-dense-12000";
        const fs::path done = bench_dir() / "hit-dense-12000.done";
        if (fs::exists(done)) return root;
        fs::remove_all(root);
        Random random;
        for (int i = 0; i < 12'000; ++i) {
            const fs::path folder = root / ("d" + std::to_string(i / 100));
            if (i % 100 == 0) fs::create_directories(folder);
            std::string content;
            if (i % 2 == 1) {
                for (int b = 0; b < 2'000; ++b) content += static_cast<char>(random.next() % 255 + 1);
                content.insert(256, 16, '\0');
                std::ofstream(folder / ("b" + std::to_string(i) + ".bin"), std::ios::binary) << content;
                continue;
            }
            for (int l = 0; l < 80; ++l) {
                std::string line;
                for (int w = 0; w < 12; ++w) {
                    if (w == 5 && l % 4 != 3) line += std::string(tree_pattern) + ' ';
                    line += english_words[random.next() % english_words.size()];
                    line += ' ';
                }
                line.back() = '\n';
                content += line;
            }
            std::ofstream(folder / ("f" + std::to_string(i) + ".txt"), std::ios::binary) << content;
        }
        std::ofstream{done};
        return root;
    }();
    return path;
}

// `qm-inspect find-in-files` over the hit-dense tree, printing every hit, against `rg -j1
// --no-ignore --hidden -n` and `grep -rn` printing theirs, and the same for a word found nowhere:
// all as processes with their output to a file, in turn in each iteration after one untimed pass
// of each; medians. `x_rg` and `x_grep` are ours over theirs, `x_rg_none` the same without hits,
// `us_per_hit` what a hit adds to our run.
void hit_dense_tree_side_by_side(benchmark::State& state) {
    if (std::system("command -v rg > /dev/null 2>&1") != 0) {
        state.SkipWithError("ripgrep is not installed (apt-get install ripgrep)");
        return;
    }
    const fs::path& root = hit_dense_tree();
    const char* absent = "Zqxjvbwk";
    const fs::path out = bench_dir() / "hit-dense-out.txt";
    const auto ours = [&](const char* pattern) {
        return fmt::format("'{}' find-in-files {} '{}' --case --max-results {}", QM_INSPECT_BINARY, quoted(root),
                           pattern, file_search_max_results_bound);
    };
    const auto rg = [&](const char* pattern) {
        return fmt::format("rg -j1 --no-ignore --hidden -n '{}' {}", pattern, quoted(root));
    };
    const auto grep = [&](const char* pattern) { return fmt::format("grep -rn '{}' {}", pattern, quoted(root)); };
    struct Side {
        const char* name;
        std::string command;
        std::vector<double> seconds;
    };
    std::vector<Side> sides = {
        {"qm_s", ours(tree_pattern)}, {"rg_s", rg(tree_pattern)}, {"grep_s", grep(tree_pattern)},
        {"qm_none_s", ours(absent)},  {"rg_none_s", rg(absent)},  {"grep_none_s", grep(absent)},
    };
    timed_command(ours(tree_pattern), out);
    std::uint64_t hits = 0;
    {
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);) ++hits;
        hits = hits > 0 ? hits - 1 : 0;  // the status line
    }
    for (Side& side : sides) timed_command(side.command, out);
    for (auto _ : state) {
        for (Side& side : sides) side.seconds.push_back(timed_command(side.command, out));
    }
    std::map<std::string, double> m;
    for (const Side& side : sides) m[side.name] = state.counters[side.name] = median(side.seconds);
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["x_rg"] = m["qm_s"] / m["rg_s"];
    state.counters["x_grep"] = m["qm_s"] / m["grep_s"];
    state.counters["x_rg_none"] = m["qm_none_s"] / m["rg_none_s"];
    state.counters["x_grep_none"] = m["qm_none_s"] / m["grep_none_s"];
    if (hits > 0) state.counters["us_per_hit"] = (m["qm_s"] - m["qm_none_s"]) / static_cast<double>(hits) * 1e6;
}

// Regex replace-all of exactly 1,000,000 matches (one reference each: the expansion bound is 1,000,000).
void replace_million(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 1'000'000; ++i) text += "key" + std::to_string(i % 1000) + "=value\n";
    const auto query = compile("(\\w+)=(\\w+)", SearchMode::regex, {.match_case = true});
    for (auto _ : state) {
        auto outcome = replace_all_matches(query, text, "<$2>").value();
        if (outcome.count != 1'000'000) state.SkipWithError("expected 1,000,000 replacements");
        benchmark::DoNotOptimize(outcome);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// A pattern that takes exponential time in backtracking engines stays linear here.
void catastrophic_pattern(benchmark::State& state) {
    const std::string text = std::string(static_cast<std::size_t>(state.range(0)), 'a') + "b";
    const auto query = compile("(a+)+$", SearchMode::regex, {.match_case = true});
    for (auto _ : state) benchmark::DoNotOptimize(find_all_matches(query, text));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(literal_quillmark)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(literal_rg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(literal_grep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(literal_nocase_quillmark)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(literal_nocase_rg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(literal_nocase_grep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(regex_quillmark)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(regex_rg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(regex_grep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(inspect_find_vs_rg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(tree_side_by_side)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(replace_side_by_side)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(inspect_regex_find_vs_rg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(real_tree_side_by_side)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(hit_dense_tree_side_by_side)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(replace_million)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(catastrophic_pattern)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Complexity(benchmark::oN);

// Prints the usual table, then each of our timings as a ratio to ripgrep's and grep's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                seconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nquillmark time / tool time (below 1 is faster):\n");
        for (const char* base : {"literal", "literal_nocase", "regex", "tree"}) {
            const auto ours = seconds_.find(std::string(base) + "_quillmark");
            if (ours == seconds_.end()) continue;
            for (const char* tool : {"rg", "grep"}) {
                const auto theirs = seconds_.find(std::string(base) + "_" + tool);
                if (theirs == seconds_.end() || theirs->second <= 0) continue;
                std::printf("  %-16s vs %-5s %6.2f\n", base, tool, ours->second / theirs->second);
            }
        }
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
