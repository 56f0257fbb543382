// Texts nested deeper than a grammar's external scanner can keep track of, one set a language: the
// syntax tests analyse them all and the syntax fuzz target starts from them. A scanner keeps its
// state (open blocks, indentation, tags, heredocs, string delimiters) between tokens in
// tree-sitter's serialisation buffer of 1,024 bytes; each form here passes what its grammar's
// scanner can hold there, or nests deeper than a walk of the tree could recurse. Every language also gets each bracket,
// quote and comment form nested and left open, and indentation, at a depth that error recovery in any grammar gets
// through quickly.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmark/languages/language.hpp"

namespace quillmark::testing {

struct DeepForm {
    std::string name;
    std::string text;
};

inline std::string repeat(std::string_view piece, int count) {
    std::string text;
    text.reserve(piece.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

inline std::string nested(std::string_view open, std::string_view close, int depth, std::string_view middle = "x") {
    return repeat(open, depth) + std::string(middle) + repeat(close, depth);
}

// One line a level: line(i) for i from 0 to depth - 1.
inline std::string each_line(int depth, const std::function<std::string(int)>& line) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += line(i);
    return text;
}

inline std::string spaces(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// Past a state of one byte a level.
inline constexpr int past_byte_levels = 1100;
// The depth of the forms every language gets.
inline constexpr int common_depth = 100;

// Whether the common forms include each pair's opener left unclosed.
enum class Unclosed : bool { no, yes };

inline std::vector<DeepForm> common_deep_forms(Unclosed unclosed = Unclosed::yes) {
    constexpr int d = common_depth;
    std::vector<DeepForm> forms = {
        {"indented blocks", each_line(d, [](int i) { return spaces(i) + "if x:\n"; })},
        {"indented by tabs",
         each_line(d, [](int i) { return std::string(static_cast<std::size_t>(i), '\t') + "x:\n"; })},
        {"every bracket open", repeat("([{<", d)},
        {"every quote open", repeat("\"'`", d)},
    };
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"(", ")"},   {"[", "]"},   {"{", "}"},      {"<", ">"},       {"/*", "*/"},   {"(*", "*)"}, {"{-", "-}"},
        {"/+", "+/"}, {"#|", "|#"}, {"<!--", "-->"}, {"\"", "\""},     {"'", "'"},     {"`", "`"},   {"${", "}"},
        {"#{", "}"},  {"$(", ")"},  {"\"$(", ")\""}, {"\"\\(", ")\""}, {"<a>", "</a>"}};
    for (const auto& [open, close] : pairs) {
        forms.push_back({std::string(open) + "…" + std::string(close), nested(open, close, d)});
        if (unclosed == Unclosed::yes) forms.push_back({std::string(open) + " unclosed", repeat(open, d)});
    }
    return forms;
}

// The forms the grammar of `language` keeps state for, each past its scanner's depth.
inline std::vector<DeepForm> deep_forms_of(LanguageId language) {
    using L = LanguageId;
    constexpr int bytes = past_byte_levels;
    const auto indented = [](int depth, std::string_view line) {
        return each_line(depth, [&](int i) { return spaces(i) + std::string(line); });
    };
    // The Function List looks for a function's name, and C++ for a qualified one, through its
    // declarator: a walk as deep as the tree.
    const std::string declarator = "int " + nested("(", ")", 50'000, "f") + "(void) { return 0; }\n";
    switch (language) {
        case L::markdown:
            return {{"block quotes 300 deep", std::string(300, '>') + " x\n"},
                    {"lists 400 deep", each_line(400, [](int i) { return spaces(2 * i) + "- x\n"; })},
                    {"ordered lists", each_line(400, [](int i) { return spaces(3 * i) + "1. x\n"; })},
                    {"quoted lists", each_line(300, [](int i) { return repeat("> ", i) + "* x\n"; })},
                    {"fences in quotes", each_line(300, [](int i) { return repeat(">", i) + " ```\n"; })},
                    {"html blocks in quotes", each_line(300, [](int i) { return repeat(">", i) + " <div>\n"; })},
                    {"indented code in lists", each_line(300, [](int i) { return spaces(2 * i) + "-     x\n"; })},
                    {"emphasis", nested("*", "*", 300)},
                    {"code span", nested("`", "`", 300)}};
        case L::yaml:
            return {{"mappings indented 300 levels", indented(300, "k:\n")},
                    {"sequences", indented(300, "- \n")},
                    {"sequences on a line", repeat("- ", 600) + "x\n"},
                    {"mappings in sequences", each_line(300, [](int i) { return spaces(2 * i) + "- k:\n"; })},
                    {"block scalars", indented(300, "k: |\n")},
                    {"explicit keys", indented(300, "? k\n")},
                    {"flow collections", nested("[{", "}]", 300)}};
        case L::python:
            return {{"an f-string after 700 indents", indented(700, "if x:\n") + spaces(700) + "f\"{\n"},
                    {"nested f-strings", repeat("f'{f\"{", 300)}};
        case L::gdscript:
        case L::matlab:
            return {{"indents and a string", indented(bytes, "if x:\n") + spaces(bytes) + "\"{\n"},
                    {"nested strings", repeat("\"{'", 300)}};
        case L::scala:
            return {{"indented definitions",
                     "object A:\n" + each_line(600, [](int i) { return spaces(2 * i + 2) + "def f =\n"; })},
                    {"nested interpolation", repeat("s\"${", 300)}};
        case L::haskell:
            return {{"layouts", indented(300, "let x = do\n")},
                    {"where clauses", "f = x\n" + each_line(300, [](int i) { return spaces(i + 1) + "where\n"; })}};
        case L::r:
            return {{"braces", nested("{", "}", bytes)}, {"every bracket", nested("{([", "])}", bytes / 3)}};
        case L::html:
            return {{"tags", nested("<div>", "</div>", bytes)},
                    {"custom tags with long names",
                     nested("<x-" + std::string(300, 'y') + ">", "</x-" + std::string(300, 'y') + ">", 100)},
                    {"script and style",
                     "<script>" + repeat("(`${", 300) + "</script><style>" + repeat("{", 300) + "</style>"}};
        case L::xml:
            return {{"elements", nested("<element>", "</element>", 300)},
                    {"long names", nested("<" + std::string(300, 'n') + ">", "</" + std::string(300, 'n') + ">", 100)}};
        case L::c_sharp:
            return {{"interpolated strings", repeat("$\"{", 300)},
                    {"raw interpolated strings", repeat("$$\"\"\"{{", 300)}};
        case L::ruby:
            return {{"a heredoc word of 1019 bytes", "x = <<" + std::string(1019, 'A') + "\nx\n"},
                    {"a heredoc word of 300 bytes", "x = <<~" + std::string(300, 'A') + ", <<B\nx\n"},
                    {"many heredocs", "x(" + repeat("<<~E, ", 300) + ")\n"},
                    {"percent literals", nested("%w(", ")", 300)},
                    {"interpolation", nested("\"#{", "}\"", 300)}};
        case L::bash:
            return {{"many heredocs", repeat("cat <<E ", 300) + "\nx\n"},
                    {"a long heredoc word", "cat <<" + std::string(2000, 'E') + "\nx\n"},
                    {"substitutions in quotes", nested("\"$(", ")\"", 300)}};
        case L::perl:
            return {{"many heredocs", repeat("print <<E;\n", 300)},
                    {"interpolated quotes", repeat("qq{ ${\\ ", 300)},
                    {"a long heredoc word", "print <<" + std::string(2000, 'E') + ";\nx\n"}};
        case L::php:
            return {{"many heredocs", "<?php\n" + repeat("$a = <<<E\n", 300)},
                    {"a long heredoc word", "<?php\n$a = <<<" + std::string(2000, 'E') + "\nx\n"}};
        case L::lua:
            return {
                {"a long string of level 300", "x = [" + std::string(300, '=') + "[ y ]" + std::string(300, '=') + "]"},
                {"a long comment of level 300", "--[" + std::string(300, '=') + "[ y"}};
        case L::swift:
            return {{"raw strings", std::string(300, '#') + "\"x\"" + std::string(300, '#')},
                    {"nested interpolation", repeat("\"\\(", 300)}};
        case L::rust:
            return {{"raw strings", "r" + std::string(300, '#') + "\"x\"" + std::string(300, '#')}};
        case L::c:
        case L::objective_c:
            return {{"a declarator in 50,000 parentheses", declarator}};
        case L::cpp:
            return {{"raw strings", "R\"" + std::string(20, 'd') + "(x)" + std::string(20, 'd') + "\""},
                    {"a declarator in 50,000 parentheses", declarator}};
        case L::ocaml:
            return {{"quoted strings", "{" + std::string(2000, 'a') + "|x|" + std::string(2000, 'a') + "}"}};
        case L::sql:
            return {{"dollar quotes", "$" + std::string(2000, 'a') + "$ x"}};
        case L::latex:
            return {{"environments", nested("\\begin{a}", "\\end{a}", 300)}};
        default:
            return {};
    }
}

}  // namespace quillmark::testing
