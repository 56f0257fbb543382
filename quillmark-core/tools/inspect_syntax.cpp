// qm-inspect syntax FILE [--settings S] [--language NAME]: the analysis of a file as JSON lines (language, spans,
// folds, symbols, warnings), byte offsets into the file's text.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "inspect.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "quillmark/syntax/language_resolution.hpp"
#include "quillmark/syntax/syntax_analysis.hpp"
#include "quillmark/syntax/user_language_pass.hpp"

namespace quillmark::inspect {

namespace {

// Symbol names and warnings are the file's own bytes, which need not be UTF-8: the JSON shows
// each ill-formed sequence as U+FFFD instead of failing.
void print(const nlohmann::ordered_json& line) {
    // An indent of -1 keeps each record on a single line, and puts adds the newline.
    std::puts(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

// Shared by the built-in and user-defined paths, so both print the same record shapes. Records
// come grouped: all spans, then folds, symbols and warnings, each group in the order the analysis
// holds it.
void print_analysis(const SyntaxAnalysis& analysis) {
    for (const auto& span : analysis.highlights)
        print({{"type", "span"}, {"start", span.start}, {"end", span.end}, {"kind", highlight_kind_name(span.kind)}});
    for (const auto& fold : analysis.folds)
        print({{"type", "fold"}, {"start", fold.start_byte}, {"end", fold.end_byte}});
    for (const auto& symbol : analysis.outline) {
        std::string kind(outline_symbol_kind_label(symbol.kind));
        // std::tolower is undefined for negative values other than EOF, which a plain char can
        // hold, hence the cast to unsigned char first.
        for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        print(
            {{"type", "symbol"}, {"name", symbol.name}, {"kind", kind}, {"start", symbol.start}, {"end", symbol.end}});
    }
    for (const auto& warning : analysis.warnings) print({{"type", "warning"}, {"text", warning}});
}

// The name is fixed to "user-defined", and the language's own name goes into a separate key, so it
// cannot be confused with a built-in language of the same name.
int print_user_language(const UserLanguage& language, const std::string& text) {
    print({{"type", "language"}, {"name", "user-defined"}, {"user_language", language.name}});
    print_analysis(run_user_language_pass(language, text, system_clock()));
    return 0;
}

int syntax(std::span<const std::string> arguments) {
    std::optional<std::string> file;
    std::optional<std::string> language_name;
    std::optional<std::string> settings_path;
    // Options may stand before or after FILE. Each ++i steps onto the option's value so that the
    // loop does not take it for the file, and a repeated option keeps its last value.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--language" && i + 1 < arguments.size()) {
            language_name = arguments[++i];
        } else if (arguments[i] == "--settings" && i + 1 < arguments.size()) {
            settings_path = arguments[++i];
        } else if (!file) {
            file = arguments[i];
        } else {
            std::fputs("usage: qm-inspect syntax FILE [--settings S] [--language NAME]\n", stderr);
            return 2;
        }
    }
    if (!file) {
        std::fputs("usage: qm-inspect syntax FILE [--settings S] [--language NAME]\n", stderr);
        return 2;
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file->c_str());
        return 1;
    }
    // The file is read in binary mode without newline translation, so the printed offsets count
    // the bytes on disk. The extra parentheses keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<UserLanguage> user_languages;
    if (settings_path) {
        std::ifstream settings_in(*settings_path, std::ios::binary);
        const std::string settings_text((std::istreambuf_iterator<char>(settings_in)),
                                        std::istreambuf_iterator<char>());
        auto settings = deserialize_settings_text(settings_text);
        // Reading through istreambuf_iterator does not change the stream's state, so the stream
        // test still tells whether the file opened. Both tests must pass before settings is
        // dereferenced below.
        if (!settings_in || !settings) {
            std::fprintf(stderr, "cannot read settings %s\n", settings_path->c_str());
            return 1;
        }
        user_languages = std::move(settings->user_languages);
        // The list is normalised before it is used to resolve the language.
        normalize_user_languages(user_languages);
    }
    // User-defined languages get the first chance, with both the path and any --language name. If
    // none is resolved, control goes on to the built-in languages below.
    if (!user_languages.empty()) {
        const ResolvedLanguage resolved =
            resolve_document_language(std::filesystem::path(*file), user_languages, language_name);
        if (resolved.user_language) return print_user_language(*resolved.user_language, text);
    }
    // The path gives the default, and an explicit --language replaces it. A name that is not known
    // is an error and does not fall back to the path's language.
    LanguageId language = language_from_path(std::filesystem::path(*file));
    if (language_name) {
        const auto named = language_from_name(*language_name);
        if (!named) {
            std::fprintf(stderr, "unknown language: %s\n", language_name->c_str());
            return 2;
        }
        language = *named;
    }
    // Printed before the analysis runs, so an error record always follows the language it belongs
    // to.
    print({{"type", "language"}, {"name", language_serialised_name(language)}});
    SyntaxEngine engine;
    auto analysis = run_syntax_analysis(engine, language, text);
    // A failed analysis is reported as a JSON record on stdout with exit status 1, unlike argument
    // and file errors, which go to stderr as plain text.
    if (!analysis) {
        print({{"type", "error"}, {"text", analysis.error().message()}});
        return 1;
    }
    print_analysis(*analysis);
    return 0;
}

const bool registered = register_subcommand("syntax", "FILE [--settings S] [--language NAME]", syntax);

}  // namespace

}  // namespace quillmark::inspect
