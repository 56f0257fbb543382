// Decoding with detection and encoding for save, next to glibc's iconv on the same bytes; saving
// a large rope (peak memory growth) and recording one history revision per keystroke. Each
// iconv figure stands beside the figure of our codec so the ratio can be read off.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "quillmark/documents/document_history.hpp"
#include "quillmark/files/save_encoding.hpp"
#include "quillmark/text/encoding_detection.hpp"
#include "quillmark/text/text_codecs.hpp"

namespace {

using namespace quillmark;

enum class Script : std::uint8_t { mixed, latin, japanese };

// Mixed text: mostly ASCII lines with accented Latin and some CJK; or Latin only; or Japanese
// with a little ASCII. LF breaks.
const std::string& source_text(std::size_t bytes, Script script) {
    static std::map<std::pair<std::size_t, Script>, std::string> cache;
    auto& text = cache[{bytes, script}];
    if (text.empty()) {
        const std::string line =
            script == Script::latin ? "Le cœur déçu mais l'âme plutôt naïve, voilà une ligne de texte.\n"
            : script == Script::japanese ? "日本語のテキストとASCIIの単語、カタカナ、ひらがなを混ぜた行です。\n"
                                         : "Mixed line with café and 中文字符 and ASCII words in between.\n";
        text.reserve(bytes + line.size());
        while (text.size() < bytes) text += line;
    }
    return text;
}

struct Sample {
    TextEncoding encoding;
    const char* iconv_name;
    Script script;
};

Sample sample_of(std::int64_t index) {
    switch (index) {
        case 0:
            return {TextEncoding::utf8, "UTF-8", Script::mixed};
        case 1:
            return {TextEncoding::utf16_le, "UTF-16LE", Script::mixed};
        case 2:
            return {TextEncoding::windows1252, "WINDOWS-1252", Script::latin};
        case 3:
            return {TextEncoding::gb18030, "GB18030", Script::mixed};
        default:
            return {TextEncoding::shift_jis, "SHIFT_JIS", Script::japanese};
    }
}

const char* label_of(std::int64_t index) {
    static const char* const labels[] = {"utf8", "utf16_le", "windows1252", "gb18030", "shift_jis"};
    return labels[index];
}

std::string file_bytes(const Sample& sample, std::size_t bytes) {
    std::string out(byte_order_mark(sample.encoding));
    out += *encode_with_encoding(source_text(bytes, sample.script), sample.encoding);
    return out;
}

std::string iconv_convert(const char* to, const char* from, const std::string& input) {
    iconv_t cd = iconv_open(to, from);
    std::string out(input.size() * 4 + 16, '\0');
    char* in_ptr = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

// iconv at its best, as its command-line tool runs: the input converted through one reused
// 1 MiB output buffer, so neither an allocation nor a page fault counts against it. The bytes
// written are returned.
std::size_t iconv_stream(const char* to, const char* from, const std::string& input) {
    static std::string buffer(std::size_t{1} << 20, '\0');
    iconv_t cd = iconv_open(to, from);
    char* in_ptr = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    std::size_t written = 0;
    while (in_left > 0) {
        char* out_ptr = buffer.data();
        std::size_t out_left = buffer.size();
        const std::size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
        written += buffer.size() - out_left;
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    iconv_close(cd);
    return written;
}

using BenchClock = std::chrono::steady_clock;

double seconds_since(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

// Decoding with detection of bytes the decoder may take over (as the file reader hands them on),
// with glibc's iconv over the same bytes in the same run as the floor (streamed through a reused
// buffer, as its tool runs): `x_iconv` is our time over iconv's, both the best of the run.
void detect_and_decode(benchmark::State& state) {
    const Sample sample = sample_of(state.range(0));
    const std::string bytes = file_bytes(sample, static_cast<std::size_t>(state.range(1)) << 20);
    const std::string without_mark = bytes.substr(byte_order_mark(sample.encoding).size());
    double ours = 1e9, iconv_best = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        std::string owned = bytes;
        state.ResumeTiming();
        const auto start = BenchClock::now();
        auto decoded = decode_owned_bytes_detecting_encoding(std::move(owned));
        ours = std::min(ours, seconds_since(start));
        benchmark::DoNotOptimize(decoded);
        if (!decoded || decoded->encoding != sample.encoding) state.SkipWithError("detected another encoding");
        state.PauseTiming();
        const auto iconv_start = BenchClock::now();
        benchmark::DoNotOptimize(iconv_stream("UTF-8", sample.iconv_name, without_mark));
        iconv_best = std::min(iconv_best, seconds_since(iconv_start));
        state.ResumeTiming();
    }
    state.counters["x_iconv"] = ours / iconv_best;
    // The statistical guess over the sample, which detection gives the whole sample by design:
    // what the legacy encodings cost at least.
    if (sample.encoding != TextEncoding::utf8 && sample.encoding != TextEncoding::utf16_le) {
        const std::string_view guessed =
            std::string_view(bytes).substr(0, std::min(bytes.size(), detection_sample_bytes));
        double guess = 1e9;
        for (int i = 0; i < 5; ++i) {
            const auto start = BenchClock::now();
            benchmark::DoNotOptimize(guess_encoding_statistically(guessed));
            guess = std::min(guess, seconds_since(start));
        }
        state.counters["guess_x_iconv"] = guess / iconv_best;
        state.counters["x_iconv_above_guess"] = (ours - guess) / iconv_best;
    }
    state.SetLabel(label_of(state.range(0)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void iconv_decode(benchmark::State& state) {
    const Sample sample = sample_of(state.range(0));
    std::string bytes = file_bytes(sample, static_cast<std::size_t>(state.range(1)) << 20);
    bytes.erase(0, byte_order_mark(sample.encoding).size());
    for (auto _ : state) benchmark::DoNotOptimize(iconv_convert("UTF-8", sample.iconv_name, bytes));
    state.SetLabel(label_of(state.range(0)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void encode_for_save_slices(benchmark::State& state) {
    const Sample sample = sample_of(state.range(0));
    const Rope text(source_text(static_cast<std::size_t>(state.range(1)) << 20, sample.script));
    std::size_t written = 0;
    for (auto _ : state) {
        written = 0;
        SaveEncoder encoder(sample.encoding, LineEnding::cr_lf,
                            [&](std::string_view bytes) -> std::expected<void, DocumentError> {
                                written += bytes.size();
                                return {};
                            });
        text.for_each_chunk([&](std::string_view chunk) { (void)encoder.feed(chunk); });
        (void)encoder.finish();
        benchmark::DoNotOptimize(written);
    }
    state.SetLabel(label_of(state.range(0)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void iconv_encode(benchmark::State& state) {
    const Sample sample = sample_of(state.range(0));
    const std::string& text = source_text(static_cast<std::size_t>(state.range(1)) << 20, sample.script);
    for (auto _ : state) benchmark::DoNotOptimize(iconv_convert(sample.iconv_name, "UTF-8", text));
    state.SetLabel(label_of(state.range(0)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

long max_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Peak memory growth of saving a 200 MiB document: the rope is built piece by piece first (so no
// full-text string ever exists), then saved; the save itself must not add a second copy of the
// text. Run it alone (--benchmark_filter=save_200) so that no earlier benchmark set the peak.
void save_200_mib_peak_memory(benchmark::State& state) {
    const std::string piece = source_text(1u << 20, Script::latin).substr(0, 1u << 20);
    Rope text;
    for (int i = 0; i < 200; ++i) text.insert(text.size(), piece);
    const auto path = std::filesystem::temp_directory_path() / ("quillmark-bench-save-" + std::to_string(::getpid()));
    const long before = max_rss_kib();
    for (auto _ : state) {
        if (!encode_for_save(path, text, TextEncoding::windows1252, LineEnding::cr_lf))
            state.SkipWithError("save failed");
    }
    state.counters["rss_before_mib"] = static_cast<double>(before) / 1024.0;
    state.counters["peak_growth_mib"] = static_cast<double>(max_rss_kib() - before) / 1024.0;
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// One keystroke on a document of the given size: edit the rope, record the revision.
void history_revision_per_keystroke(benchmark::State& state) {
    Rope text(source_text(static_cast<std::size_t>(state.range(0)) << 20, Script::latin));
    DocumentHistory history;
    history.push_history_revision({{text, TextEncoding::utf8, LineEnding::lf}, 0, RevisionKind::edit});
    (void)history.mark_history_saved();
    std::uint64_t group = 1;
    for (auto _ : state) {
        text.insert(text.size() / 2, "x");
        benchmark::DoNotOptimize(history.record_edit({text, TextEncoding::utf8, LineEnding::lf}, group++ % 4));
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    for (std::int64_t encoding = 0; encoding < 4; ++encoding) {
        for (const std::int64_t mib : {1, 50, 200}) b->Args({encoding, mib});
    }
    b->Unit(benchmark::kMillisecond);
}

// Decoding is measured at 1 MiB and at about 100 MB, in every encoding family.
void decode_sizes(benchmark::internal::Benchmark* b) {
    for (std::int64_t encoding = 0; encoding < 5; ++encoding) {
        for (const std::int64_t mib : {1, 96}) b->Args({encoding, mib});
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(detect_and_decode)->Apply(decode_sizes);
BENCHMARK(iconv_decode)->Apply(decode_sizes);
BENCHMARK(encode_for_save_slices)->Apply(sizes);
BENCHMARK(iconv_encode)->Apply(sizes);
BENCHMARK(save_200_mib_peak_memory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(history_revision_per_keystroke)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
