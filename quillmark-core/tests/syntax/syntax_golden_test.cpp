// Golden folders: tests/data/syntax/<case>/ holds input.<ext> and expected.jsonl, the analysis of
// the input (language detected from its name) as JSON lines. Set UPDATE_GOLDEN=1 to rewrite them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "quillmark/syntax/syntax_analysis.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// Flattens an analysis into text, one JSON object per line, in a fixed order of language, spans,
// folds, symbols and warnings. Both tests compare these strings, so a field left out here is not
// compared.
std::string render(const SyntaxAnalysis& analysis) {
    std::string out;
    // ordered_json writes keys in the order they are listed, so reordering an initialiser below
    // changes the expected files.
    const auto line = [&](const nlohmann::ordered_json& json) { out += json.dump() + "\n"; };
    line({{"type", "language"}, {"name", language_serialised_name(analysis.language)}});
    for (const auto& span : analysis.highlights)
        line({{"type", "span"}, {"start", span.start}, {"end", span.end}, {"kind", highlight_kind_name(span.kind)}});
    for (const auto& fold : analysis.folds)
        line({{"type", "fold"}, {"start", fold.start_byte}, {"end", fold.end_byte}});
    for (const auto& symbol : analysis.outline) {
        std::string kind(outline_symbol_kind_label(symbol.kind));
        // The cast to unsigned char matters because std::tolower is undefined for negative values
        // other than EOF.
        for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        line({{"type", "symbol"}, {"name", symbol.name}, {"kind", kind}, {"start", symbol.start}, {"end", symbol.end}});
    }
    for (const auto& warning : analysis.warnings) line({{"type", "warning"}, {"text", warning}});
    return out;
}

// Runs while the parameterised tests are being registered, before any of them starts.
std::vector<std::string> golden_cases() {
    std::vector<std::string> cases;
    for (const auto& entry : fs::directory_iterator(fs::path(QUILLMARK_TEST_DATA_DIR) / "syntax"))
        if (entry.is_directory()) cases.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting keeps the test order stable.
    std::ranges::sort(cases);
    return cases;
}

class SyntaxGolden : public ::testing::TestWithParam<std::string> {};

fs::path case_folder(const std::string& name) { return fs::path(QUILLMARK_TEST_DATA_DIR) / "syntax" / name; }

// Matches on the stem, so input.py is found but input.min.js, whose stem is input.min, is not.
// With several matches the first one met wins, so keep one per folder. An empty path means none,
// which callers assert against.
fs::path input_file(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().stem() == "input") return entry.path();
    return {};
}

TEST_P(SyntaxGolden, MatchesExpectedAnalysis) {
    const fs::path folder = case_folder(GetParam());
    const fs::path input = input_file(folder);
    ASSERT_FALSE(input.empty()) << "no input file in " << folder;
    const std::string text = testing::read_file_bytes(input);
    SyntaxEngine engine;
    const auto analysis = run_syntax_analysis(engine, language_from_path(input), text);
    ASSERT_TRUE(analysis) << analysis.error().message();
    const std::string actual = render(*analysis);
    const fs::path expected_path = folder / "expected.jsonl";
    // An unset variable gives null, which must be tested before the string_view is built.
    if (const char* update = std::getenv("UPDATE_GOLDEN"); update && std::string_view(update) == "1") {
        // Binary mode keeps "\n" untranslated, so the file matches the rendered bytes on every
        // platform.
        std::ofstream(expected_path, std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(actual, testing::read_file_bytes(expected_path));
}

// The same input held in a rope whose chunk seams fall everywhere, inside characters too, gives
// the same analysis: the parsers and passes read it chunk by chunk.
TEST_P(SyntaxGolden, RopeWithSeamsEverywhereAnalysesAlike) {
    const fs::path input = input_file(case_folder(GetParam()));
    ASSERT_FALSE(input.empty());
    const std::string text = testing::read_file_bytes(input);
    SyntaxEngine engine;
    const auto expected = run_syntax_analysis(engine, language_from_path(input), text);
    ASSERT_TRUE(expected) << expected.error().message();
    // Chunks of 1 cut every multi-byte character, and chunks of 3 cut any four-byte one.
    for (const std::size_t chunk : {1u, 3u, 64u}) {
        const auto actual = run_syntax_analysis(engine, language_from_path(input), Rope(text, chunk));
        ASSERT_TRUE(actual) << actual.error().message();
        EXPECT_EQ(render(*actual), render(*expected)) << "chunks of " << chunk;
    }
}

// Folder names become test names, so they may hold only ASCII letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SyntaxGolden, ::testing::ValuesIn(golden_cases()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quillmark
