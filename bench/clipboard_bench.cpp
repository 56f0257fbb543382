// The clipboard converters against a floor measured in the same run, each over 8 MiB:
// - RTF to text against one scan over the payload's bytes (target: at most 3 times);
// - the HTML paste (fragment, tag pre-scan, gumbo's parse, the sanitising walk and serialising)
//   against gumbo's parse of the same fragment alone (at most 1.5 times);
// - the envelope's encode and decode (with the UTF-8 check of the bytes) against coreutils'
//   `base64 -w0` and `base64 -d` of the same bytes, a whole run of each, in processor time (at most
//   1.5 times); `qm-inspect clipboard envelope` and `unenvelope` are reported beside them.
// Run the release build:
//   cmake --preset release && cmake --build build/release --target clipboard_bench
//   build/release/bench/clipboard_bench
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_inputs.hpp"
#include "quillmark/clipboard/binary_envelope.hpp"
#include "quillmark/clipboard/html_markup.hpp"
#include "quillmark/clipboard/rtf_text.hpp"

namespace {

using namespace quillmark;

constexpr std::size_t payload_bytes = 8u << 20;

// Words in runs of plain text with a control word or group now and then: well inside the 131,072
// backslash sequences an RTF payload may hold.
const std::string& rtf_payload() {
    static const std::string payload = [] {
        bench::Random random;
        std::string text = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Calibri;}}\\f0\\fs22 ";
        const std::string tail = "}";
        while (text.size() + 200 < payload_bytes - tail.size()) {
            for (int i = 0; i < 24; ++i) {
                text += bench::english_words[random.next() % bench::english_words.size()];
                text += ' ';
            }
            switch (random.next() % 4) {
                case 0:
                    text += "{\\b bold} ";
                    break;
                case 1:
                    text += "\\'e9t\\'e9 ";
                    break;
                case 2:
                    text += "\\u8212? ";
                    break;
                default:
                    text += "\\par\n";
                    break;
            }
        }
        text.append(payload_bytes - tail.size() - text.size(), ' ');
        return text + tail;
    }();
    return payload;
}

// Paragraphs of words with inline markup, an active element and a comment now and then: well
// inside the 65,536 tags a fragment may hold.
const std::string& html_payload() {
    static const std::string payload = [] {
        bench::Random random;
        std::string text;
        while (text.size() + 1200 < payload_bytes) {
            text += "<p class=\"x\">";
            for (int i = 0; i < 150; ++i) {
                text += bench::english_words[random.next() % bench::english_words.size()];
                text += ' ';
            }
            switch (random.next() % 4) {
                case 0:
                    text += "<b>bold</b> <i>it</i>";
                    break;
                case 1:
                    text += "<span style=\"color:red\">span</span>";
                    break;
                case 2:
                    text += "<script>x()</script><!-- note -->";
                    break;
                default:
                    text += "<a href=\"https://example.org\">link</a>";
                    break;
            }
            text += "</p>\n";
        }
        text.append(payload_bytes - text.size(), ' ');
        return text;
    }();
    return payload;
}

// 8 MiB of UTF-8 text with some multi-byte characters, written once for the processes.
const std::filesystem::path& bytes_file() {
    static const std::filesystem::path path = [] {
        std::filesystem::create_directories(bench::bench_dir());
        bench::Random random;
        std::string text;
        while (text.size() < payload_bytes - 16) {
            text += bench::english_words[random.next() % bench::english_words.size()];
            text += random.next() % 8 == 0 ? " \u00e9t\u00e9 \u2014\n" : " ";
        }
        text.resize(payload_bytes - 16);
        text.append(payload_bytes - text.size(), '.');
        auto file = bench::bench_dir() / "clipboard-bytes.txt";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }();
    return path;
}

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::filesystem::path& envelope_file() {
    static const std::filesystem::path path = [] {
        auto file = bench::bench_dir() / "clipboard-envelope.txt";
        std::ofstream(file, std::ios::binary) << encode_binary_envelope(read_bytes(bytes_file()));
        return file;
    }();
    return path;
}

// The bare base64 line, for `base64 -d`.
const std::filesystem::path& base64_file() {
    static const std::filesystem::path path = [] {
        auto file = bench::bench_dir() / "clipboard-base64.txt";
        std::ofstream(file, std::ios::binary) << base64_encode(read_bytes(bytes_file()));
        return file;
    }();
    return path;
}

// The floor of any converter: look at every byte once, telling markup from text.
void byte_scan(benchmark::State& state) {
    const std::string& payload = rtf_payload();
    for (auto _ : state) {
        std::size_t markup = 0;
        for (const char c : payload) markup += static_cast<std::size_t>(c == '\\' || c == '{' || c == '}');
        benchmark::DoNotOptimize(markup);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

void rtf_text(benchmark::State& state) {
    const std::string& payload = rtf_payload();
    if (!rtf_paste_text(payload)) state.SkipWithError("the RTF payload was refused");
    for (auto _ : state) benchmark::DoNotOptimize(rtf_paste_text(payload));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

void gumbo_parse(benchmark::State& state) {
    const std::string& payload = html_payload();
    for (auto _ : state) {
        GumboOptions options = kGumboDefaultOptions;
        options.max_errors = 0;
        options.fragment_context = GUMBO_TAG_BODY;
        options.fragment_namespace = GUMBO_NAMESPACE_HTML;
        GumboOutput* output = gumbo_parse_with_options(&options, payload.data(), payload.size());
        benchmark::DoNotOptimize(output);
        gumbo_destroy_output(&options, output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

void html_sanitise(benchmark::State& state) {
    const std::string& payload = html_payload();
    if (!html_paste_text(payload)) state.SkipWithError("the HTML payload was refused");
    for (auto _ : state) benchmark::DoNotOptimize(html_paste_text(payload));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

// The processor time (user and system) a program's whole run took, output to /dev/null.
double process_cpu_seconds(const std::vector<std::string>& arguments) {
    const quillmark::bench::ProcessRun run = quillmark::bench::run_process(arguments);
    if (run.seconds < 0 || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) return -1;
    return run.cpu_seconds;
}

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Our in-process run against the peer program's whole run and `qm-inspect`'s, all in processor
// time (the machine is shared, so wall time says little).
template <class F>
void against_programs(benchmark::State& state, F&& ours, const std::vector<std::string>& inspect,
                      const std::vector<std::string>& peer) {
    double ours_seconds = 0, inspect_seconds = 0, peer_seconds = 0;
    for (auto _ : state) {
        const double start = thread_cpu_seconds();
        ours();
        ours_seconds += thread_cpu_seconds() - start;
        state.PauseTiming();
        const double inspect_run = process_cpu_seconds(inspect);
        const double peer_run = process_cpu_seconds(peer);
        state.ResumeTiming();
        if (inspect_run < 0 || peer_run < 0) {
            state.SkipWithError("a program failed");
            return;
        }
        inspect_seconds += inspect_run;
        peer_seconds += peer_run;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours_seconds / n;
    state.counters["qm_inspect_s"] = inspect_seconds / n;
    state.counters["base64_s"] = peer_seconds / n;
    state.counters["ratio"] = peer_seconds > 0 ? ours_seconds / peer_seconds : 0;
}

void envelope_encode(benchmark::State& state) {
    const std::string bytes = read_bytes(bytes_file());
    against_programs(state, [&] { benchmark::DoNotOptimize(encode_binary_envelope(bytes)); },
                     {QM_INSPECT_BINARY, "clipboard", "envelope", bytes_file().string()},
                     {"base64", "-w0", bytes_file().string()});
}

void envelope_decode(benchmark::State& state) {
    const std::string envelope = read_bytes(envelope_file());
    against_programs(state,
                     [&] {
                         auto bytes = decode_binary_envelope(envelope);
                         benchmark::DoNotOptimize(bytes);
                         benchmark::DoNotOptimize(check_pasted_binary_bytes(*bytes));
                     },
                     {QM_INSPECT_BINARY, "clipboard", "unenvelope", envelope_file().string()},
                     {"base64", "-d", base64_file().string()});
}

BENCHMARK(byte_scan)->Unit(benchmark::kMillisecond);
BENCHMARK(rtf_text)->Unit(benchmark::kMillisecond);
BENCHMARK(gumbo_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(html_sanitise)->Unit(benchmark::kMillisecond);
BENCHMARK(envelope_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(envelope_decode)->Unit(benchmark::kMillisecond);

}  // namespace
