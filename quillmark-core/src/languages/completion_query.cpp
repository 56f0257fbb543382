/*
 * Offers word completions and call-parameter hints at a caret in UTF-8 text, working from a
 * CompletionApi description of the language. Both queries first floor the caret to a character
 * boundary and share one backward scan for words, so they agree on what a name is. Completion
 * matches that word against the keyword list, while hints scan forward from the beginning of the
 * text with a stack of open calls. A built-in Raku definition serves when the caller's list has no
 * entry for that language.
 */
#include "quillmark/languages/completion_query.hpp"

#include <algorithm>
#include <limits>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/languages/udl_matching.hpp"

namespace quillmark {

namespace {

bool is_api_word_char(const CompletionApi& api, char32_t c) {
    if (is_word_char(c)) return true;
    for (const char32_t extra : utf8_scalars(api.additional_word_characters))
        if (extra == c) return true;
    return false;
}

// Expects end on a character boundary. Returns end unchanged when the character before it is not a
// word character, which callers see as an empty word.
std::size_t word_start_before(const CompletionApi& api, std::string_view text, std::size_t end) {
    while (end > 0) {
        const Utf8Scalar c = decode_utf8_before(text, end);
        if (!is_api_word_char(api, c.value)) break;
        end -= c.length;
    }
    return end;
}

std::size_t caret_in(std::string_view text, std::size_t caret) { return floor_utf8_boundary(text, caret); }

}  // namespace

// A match must finish at or before bound, so a token that straddles the caret does not count. An
// empty word never matches; otherwise an unset delimiter would match everywhere without advancing
// the scan.
bool text_at_equals(std::string_view text, std::size_t offset, std::size_t bound, std::string_view word) {
    if (word.empty() || offset > text.size() || offset + word.size() > bound || offset + word.size() > text.size())
        return false;
    return text.substr(offset, word.size()) == word && is_utf8_boundary(text, offset + word.size());
}

CompletionCandidates completion_candidates(const CompletionApi& api, std::string_view text, std::size_t caret) {
    CompletionCandidates result;
    caret = caret_in(text, caret);
    result.caret = caret;
    result.start = word_start_before(api, text, caret);
    result.prefix = std::string(text.substr(result.start, caret - result.start));
    if (result.prefix.empty()) return result;
    const std::string lower_prefix = api.ignore_case ? unicode_lower(result.prefix) : std::string();
    std::size_t matched = 0;
    for (const ApiKeyword& keyword : api.keywords) {
        // Skips only the exact spelling already typed. With ignore_case, the prefix "say" still
        // offers a keyword "Say", which corrects the case.
        if (keyword.name == result.prefix) continue;
        const bool begins = api.ignore_case ? unicode_lower(keyword.name).starts_with(lower_prefix)
                                            : keyword.name.starts_with(result.prefix);
        if (!begins) continue;
        // Counting goes on past the limit so that more can report that candidates were left out.
        if (++matched <= completion_candidate_limit) result.candidates.push_back(keyword.name);
    }
    result.more = matched > completion_candidate_limit;
    return result;
}

// Finds the innermost call still open at the caret and counts the separators at its level. For
// "f(a, g(b), " with the caret at the end, g is pushed and popped again, leaving f with two
// separators, so active_parameter is 2 (zero-based).
std::optional<ParameterHint> parameter_hint_at_caret(const CompletionApi& api, std::string_view text,
                                                     std::size_t caret) {
    if (api.start_function.empty() || api.stop_function.empty()) return std::nullopt;
    caret = caret_in(text, caret);
    struct Call {
        std::size_t opener = 0;
        std::size_t count = 0;
    };
    std::vector<Call> calls;
    char quote = 0;
    std::size_t pos = 0;
    while (pos < caret) {
        if (quote != 0) {
            // Steps over the escaped character as well, so an escaped quote does not end the
            // string. The check against caret covers a backslash that is the last character before
            // it.
            if (text[pos] == '\\') {
                pos += 1;
                if (pos < caret) pos += decode_utf8_at(text, pos).length;
                continue;
            }
            if (text[pos] == quote) quote = 0;
            pos += decode_utf8_at(text, pos).length;
            continue;
        }
        if (text[pos] == '"' || text[pos] == '\'') {
            quote = text[pos];
            // Delimiters inside quotes are ignored; an unclosed quote hides everything up to the
            // caret.
            ++pos;
        } else if (text_at_equals(text, pos, caret, api.stop_function)) {
            if (!calls.empty()) calls.pop_back();
            pos += api.stop_function.size();
        } else if (text_at_equals(text, pos, caret, api.start_function)) {
            calls.push_back({pos, 0});
            pos += api.start_function.size();
        } else if (!api.parameter_separator.empty() && text_at_equals(text, pos, caret, api.parameter_separator)) {
            // Separators outside any call are ignored, and the count stops at its maximum instead
            // of wrapping to zero.
            if (!calls.empty() && calls.back().count < std::numeric_limits<std::size_t>::max()) ++calls.back().count;
            pos += api.parameter_separator.size();
        } else {
            pos += decode_utf8_at(text, pos).length;
        }
    }
    if (calls.empty()) return std::nullopt;
    // Allows white space between the name and the opener, as in "say (".
    std::size_t name_end = calls.back().opener;
    while (name_end > 0) {
        const Utf8Scalar c = decode_utf8_before(text, name_end);
        if (!is_unicode_white_space(c.value)) break;
        name_end -= c.length;
    }
    const std::size_t name_start = word_start_before(api, text, name_end);
    const std::string_view name = text.substr(name_start, name_end - name_start);
    const auto found = std::ranges::find_if(api.keywords, [&](const ApiKeyword& keyword) {
        return api.ignore_case ? ascii_lower(keyword.name) == ascii_lower(name) : keyword.name == name;
    });
    // Only the first keyword with this name is considered, and plain keywords give no hint.
    if (found == api.keywords.end() || !found->function || found->overloads.empty()) return std::nullopt;
    ParameterHint hint;
    hint.name = found->name;
    hint.active_parameter = calls.back().count;
    // Signatures and parameters grow together, so the same index refers to the same overload. The
    // built-in "open" yields "open(path, mode)", a line break and its description.
    for (const ApiOverload& overload : found->overloads) {
        std::string signature;
        if (!overload.return_value.empty()) signature += overload.return_value + " ";
        signature += found->name + api.start_function;
        for (std::size_t i = 0; i < overload.parameters.size(); ++i) {
            if (i > 0) signature += api.parameter_separator + " ";
            signature += overload.parameters[i];
        }
        signature += api.stop_function;
        if (!overload.description.empty()) signature += "\n" + overload.description;
        hint.signatures.push_back(std::move(signature));
        hint.parameters.push_back(overload.parameters);
    }
    return hint;
}

ApiKeyword make_api_function(std::string name, std::vector<std::string> parameters, std::string description) {
    // Builds a single overload with an empty return value, so its signature begins with the name.
    return ApiKeyword{std::move(name), true, {ApiOverload{"", std::move(description), std::move(parameters)}}};
}

CompletionApi raku_completion_api() {
    // The hyphen is an additional word character, so a hyphenated name is scanned as one word.
    CompletionApi api{"Raku", false, "(", ")", ",", "-", {}};
    for (const char* word :
         {"also",    "augment",   "class",  "constant", "do",     "else",   "enum",  "for",    "given",
          "grammar", "has",       "if",     "is",       "method", "module", "multi", "my",     "need",
          "our",     "package",   "proto",  "regex",    "repeat", "return", "role",  "rule",   "state",
          "sub",     "submethod", "subset", "temp",     "token",  "try",    "unit",  "unless", "use",
          "when",    "whenever",  "while",  "with",     "without"})
        api.keywords.push_back(ApiKeyword{word, false, {}});
    api.keywords.push_back(make_api_function("note", {"value"}, "Write a value to the error stream."));
    api.keywords.push_back(make_api_function("open", {"path", "mode"}, "Open a file handle."));
    api.keywords.push_back(make_api_function("print", {"value"}, "Write a value without a trailing newline."));
    api.keywords.push_back(make_api_function("prompt", {"message"}, "Read one line after an optional prompt."));
    api.keywords.push_back(make_api_function("put", {"value"}, "Write a string with a trailing newline."));
    api.keywords.push_back(make_api_function("say", {"value"}, "Write a gist value with a trailing newline."));
    api.keywords.push_back(make_api_function("slurp", {"path"}, "Read a file in one operation."));
    api.keywords.push_back(make_api_function("spurt", {"path", "data"}, "Write a file in one operation."));
    // Functions were appended after the plain words. Candidates come out in list order, so sorting
    // puts "say" between "rule" and "slurp" instead of after "without".
    std::ranges::stable_sort(api.keywords, {}, &ApiKeyword::name);
    return api;
}

std::optional<CompletionApi> language_completion_keywords(std::span<const CompletionApi> apis,
                                                          std::string_view language_name) {
    // The caller's entries are searched first, so a supplied Raku definition replaces the built-in
    // one entirely; the two are not merged.
    for (const CompletionApi& api : apis)
        if (ascii_lower(api.language) == ascii_lower(language_name)) return api;
    if (ascii_lower(language_name) == "raku") return raku_completion_api();
    return std::nullopt;
}

}  // namespace quillmark
