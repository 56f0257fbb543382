// The user-language pass over 8 MiB with 8 groups of 4,096 keywords, beside the built-in C
// analysis of an 8 MiB C file; and importing 32 language files of about 1 MiB beside pugixml's
// bare parse of the same texts. The import also counts its page faults: its 4 MiB of keywords
// go into fresh memory each run, as the allocator hands the last run's back to the system. Import
// and parse are also timed once each in a fresh process, as a user imports once.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "once_per_process.hpp"
#include "quillmark/language_import/udl_import.hpp"
#include "quillmark/syntax/syntax_analysis.hpp"
#include "quillmark/syntax/user_language_pass.hpp"

namespace {

using namespace quillmark;

constexpr std::size_t document_bytes = 8 * 1024 * 1024 - 1024;

UserLanguage keyword_language() {
    UserLanguage language;
    language.name = "Bench";
    language.prefix_keywords.assign(8, false);
    language.multi_part_keywords.assign(8, {});
    language.keyword_groups.assign(8, {});
    for (std::size_t g = 0; g < 8; ++g)
        for (std::size_t i = 0; i < 4096; ++i)
            language.keyword_groups[g].push_back("k" + std::to_string(g) + "_" + std::to_string(i));
    language.line_comments = {"//"};
    language.block_comments = {DelimiterPair{"/*", "*/"}};
    language.delimiters = {DelimiterPair{"\"", "\"", {}, {}, "\\", {}, 1}};
    language.operators = {"+", "-", "=", "{", "}", "(", ")", ";"};
    language.folds = {FoldPair{{"{"}, {}, {"}"}, 1}};
    return language;
}

std::string source_text(bool c_like) {
    std::string text;
    std::size_t n = 0;
    while (text.size() < document_bytes) {
        if (c_like) {
            text += "int f" + std::to_string(n) + "(int a) { return a + " + std::to_string(n) + "; } // note\n";
        } else {
            text += "k" + std::to_string(n % 8) + "_" + std::to_string(n % 4096) + " x = \"s\" + " + std::to_string(n) +
                    "; { // note\n}\n";
        }
        ++n;
    }
    return text;
}

void BM_UserLanguagePass8MiB(benchmark::State& state) {
    const UserLanguage language = keyword_language();
    const std::string text = source_text(false);
    for (auto _ : state) {
        auto analysis = run_user_language_pass(language, text, system_clock());
        benchmark::DoNotOptimize(analysis);
        state.counters["spans"] = static_cast<double>(analysis.highlights.size());
        state.counters["limited"] = analysis.warnings.empty() ? 0 : 1;
    }
}
BENCHMARK(BM_UserLanguagePass8MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuiltInC8MiB(benchmark::State& state) {
    const std::string text = source_text(true);
    SyntaxEngine engine;
    for (auto _ : state) {
        auto analysis = run_syntax_analysis(engine, LanguageId::c, text);
        benchmark::DoNotOptimize(analysis);
    }
}
BENCHMARK(BM_BuiltInC8MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<std::pair<std::filesystem::path, std::string>> import_files() {
    std::vector<std::pair<std::filesystem::path, std::string>> files;
    for (int f = 0; f < 32; ++f) {
        std::string xml = "<NotepadPlus><UserLang name=\"L" + std::to_string(f) + "\" ext=\"l" + std::to_string(f) +
                          "\"><KeywordLists><Keywords name=\"Keywords1\">";
        for (int i = 0; xml.size() < 1'000'000; ++i) xml += "word" + std::to_string(i) + " ";
        xml += "</Keywords></KeywordLists></UserLang></NotepadPlus>";
        files.emplace_back("l" + std::to_string(f) + ".xml", std::move(xml));
    }
    return files;
}

void BM_Import32Files(benchmark::State& state) {
    const auto files = import_files();
    const Settings settings = default_settings();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        auto result = import_user_language_texts(settings, files);
        benchmark::DoNotOptimize(result);
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    state.counters["faults"] =
        static_cast<double>(after.ru_minflt - before.ru_minflt) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Import32Files)->Unit(benchmark::kMillisecond);

void BM_BareParse32Files(benchmark::State& state) {
    const auto files = import_files();
    for (auto _ : state) {
        for (const auto& [path, text] : files) {
            pugi::xml_document document;
            benchmark::DoNotOptimize(document.load_buffer(text.data(), text.size()));
        }
    }
}
BENCHMARK(BM_BareParse32Files)->Unit(benchmark::kMillisecond);

// The same import and parses once each in a process of their own, as a user imports once.
void BM_Import32FilesOnce(benchmark::State& state) {
    const auto files = import_files();
    const Settings settings = default_settings();
    quillmark::bench::run_once_per_process(
        state, [&] { benchmark::DoNotOptimize(import_user_language_texts(settings, files)); });
}
BENCHMARK(BM_Import32FilesOnce)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_BareParse32FilesOnce(benchmark::State& state) {
    const auto files = import_files();
    quillmark::bench::run_once_per_process(state, [&] {
        for (const auto& [path, text] : files) {
            pugi::xml_document document;
            benchmark::DoNotOptimize(document.load_buffer(text.data(), text.size()));
        }
    });
}
BENCHMARK(BM_BareParse32FilesOnce)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
