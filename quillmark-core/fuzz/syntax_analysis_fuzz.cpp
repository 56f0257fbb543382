// Any text in any language through the syntax analysis that the syntax worker runs: the first byte
// chooses the language (by its place in the language list), the rest is the text. The analysis
// succeeds within the text, and so does its reparse after a line break is put in the middle, which
// restores the grammar scanner's state of each token it keeps from the tree.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillmark/languages/language.hpp"
#include "quillmark/syntax/syntax_analysis.hpp"
#include "quillmark/text/rope.hpp"

#include "analysis_invariants.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmark;
    if (size == 0) return 0;
    // One engine keeps its parsers and queries from input to input, as the worker's does. A parse
    // that outlasts its limit stops with a warning, which is an analysis too.
    static SyntaxEngine engine;
    static const bool limited = (engine.set_parse_time_limit(std::chrono::milliseconds(2000)), true);
    (void)limited;
    const LanguageId language = all_languages()[data[0] % all_languages().size()];
    Rope text(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    SyntaxTrees trees;
    const auto analysis = run_syntax_analysis(engine, language, TextSource(text), trees);
    QM_FUZZ_REQUIRE(analysis.has_value());
    QM_FUZZ_REQUIRE(!testing::broken_analysis_invariant(*analysis, text.size()));

    const Rope before = text;
    text.replace(text.size() / 2, 0, "\n");
    trees.edit(before, before.size() / 2, 0, "\n");
    const auto reparsed = run_syntax_analysis(engine, language, TextSource(text), trees);
    QM_FUZZ_REQUIRE(reparsed.has_value());
    QM_FUZZ_REQUIRE(!testing::broken_analysis_invariant(*reparsed, text.size()));
    return 0;
}
