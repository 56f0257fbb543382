/*
 * Builds the candidate lists for word, path and automatic completion and finds the part of a
 * parameter tip to highlight. The functions work on the text and entries passed in, share no
 * changing state and read no files. For paths, path_completion_token splits the line,
 * path_completion_folder turns its folder part into a path, and path_completion_candidates filters
 * the entries of a folder. automatic_completion_items chooses between word and function results or
 * merges them. Candidates are matched without regard to case through lower_of.
 */
#include "quillmark/editing/completion_lists.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/languages/udl_matching.hpp"

namespace quillmark {

namespace {

constexpr std::array<bool, 128> ascii_word_table = [] {
    std::array<bool, 128> table{};
    for (int c = 0; c < 128; ++c) {
        table[static_cast<std::size_t>(c)] =
            c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    return table;
}();

// The length of the word character at `at`, 0 when the character there is no word character.
std::size_t word_char_length(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) return ascii_word_table[byte] ? 1 : 0;
    const Utf8Scalar c = decode_utf8_at(text, at);
    // At least 1 for a word character, so a scan that adds the length always moves on.
    return is_word_char(c.value) ? std::max<std::size_t>(c.length, 1) : 0;
}

bool all_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Lower-case form for ordering and matching; ASCII text skips the Unicode tables.
std::string lower_of(std::string_view text) { return all_ascii(text) ? ascii_lower(text) : unicode_lower(text); }

// The raw text breaks ties, so "Foo" and "foo" get a fixed order even though they come out of an
// unordered set.
bool ordered_by_lower_then_raw(const std::pair<std::string, std::string_view>& a,
                               const std::pair<std::string, std::string_view>& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second < b.second;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_drive(std::string_view text) {
    return text.size() == 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// The offset after the last white-space character of the text, or 0.
std::size_t after_last_white_space(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const Utf8Scalar c = decode_utf8_before(text, end);
        if (c.value == ' ' || c.value == '\t' || is_unicode_white_space(c.value)) return end;
        end -= std::max<std::size_t>(c.length, 1);
    }
    return 0;
}

}  // namespace

WordCompletions collect_word_completions(std::string_view text, std::size_t caret) {
    WordCompletions result;
    // The caret is clamped and moved back to a character start first, because decoding backwards
    // from the middle of a character would misread it.
    caret = floor_utf8_boundary(text, std::min(caret, text.size()));
    std::size_t start = caret;
    while (start > 0) {
        const Utf8Scalar c = decode_utf8_before(text, start);
        if (!is_word_char(c.value)) break;
        start -= std::max<std::size_t>(c.length, 1);
    }
    result.start = start;
    result.prefix = std::string(text.substr(start, caret - start));
    if (result.prefix.empty()) return result;

    // The scan starts at the top of the text, not around the caret, so words beyond the byte limit
    // are not offered. Reaching this limit or the word limit does not set truncated.
    const std::string_view scanned =
        text.substr(0, floor_utf8_boundary(text, std::min(text.size(), word_completion_byte_limit)));
    std::unordered_set<std::string_view> words;
    std::size_t seen = 0;
    std::size_t at = 0;
    while (at < scanned.size() && seen < word_completion_word_limit) {
        std::size_t length = word_char_length(scanned, at);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(scanned[at]);
            at += byte < 0x80 ? 1 : std::max<std::size_t>(utf8_sequence_length(scanned, at), 1);
            continue;
        }
        const std::size_t word_start = at;
        std::size_t characters = 0;
        // Each round takes one character by its decoded length, then the run of ASCII behind it,
        // so "naïve" is one word of 5 characters although it has 6 bytes in UTF-8.
        while (at < scanned.size() && length > 0) {
            at += length;
            ++characters;
            // ASCII runs stay in this loop without decoding.
            while (at < scanned.size() && static_cast<unsigned char>(scanned[at]) < 0x80 &&
                   ascii_word_table[static_cast<unsigned char>(scanned[at])]) {
                ++at;
                ++characters;
            }
            length = at < scanned.size() ? word_char_length(scanned, at) : 0;
        }
        // Counted in characters, not bytes, so a lone "é" is dropped like a lone "a". seen also
        // counts repeated words and so bounds the work rather than the number of distinct words.
        if (characters < 2) continue;
        ++seen;
        words.insert(scanned.substr(word_start, at - word_start));
    }

    const std::string lower_prefix = lower_of(result.prefix);
    const bool ascii_prefix = all_ascii(lower_prefix);
    std::vector<std::pair<std::string, std::string_view>> exact;
    std::vector<std::pair<std::string, std::string_view>> folded;
    for (const std::string_view word : words) {
        if (word == result.prefix) continue;
        // Most words are refused on their first bytes, without a lower-case copy: ASCII bytes
        // lower-case to the same bytes in any case mapping.
        if (ascii_prefix && word.size() >= lower_prefix.size() && all_ascii(word.substr(0, lower_prefix.size())) &&
            ascii_lower(word.substr(0, lower_prefix.size())) != lower_prefix) {
            continue;
        }
        std::string lower = lower_of(word);
        if (!lower.starts_with(lower_prefix)) continue;
        (word.starts_with(result.prefix) ? exact : folded).emplace_back(std::move(lower), word);
    }
    // Must be worked out before the groups are trimmed below.
    result.truncated = exact.size() + folded.size() > completion_item_limit;
    // Only the first 200 in order are wanted.
    auto first_in_order = [](std::vector<std::pair<std::string, std::string_view>>& group, std::size_t wanted) {
        const auto middle = group.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, group.size()));
        std::partial_sort(group.begin(), middle, group.end(), ordered_by_lower_then_raw);
        group.erase(middle, group.end());
    };
    // Words that begin with the prefix in its exact case come first, and the others fill the room
    // left. With a limit of 200 and 150 exact matches, 50 folded ones fit; the subtraction cannot
    // wrap, since exact has just been cut to the limit.
    first_in_order(exact, completion_item_limit);
    first_in_order(folded, completion_item_limit - exact.size());
    for (const auto* group : {&exact, &folded}) {
        for (const auto& [lower, word] : *group) result.candidates.emplace_back(word);
    }
    return result;
}

// An odd number of quotes means that the last one is still open, and the token starts right after
// it, spaces included. For `open "C:\my dir\fi` the folder part is `C:\my dir\` and the name
// prefix is `fi`. With no open quote the token starts after the last white space.
std::optional<PathToken> path_completion_token(std::string_view line) {
    std::size_t start = 0;
    if (const auto quotes = count_byte(line, '"'); quotes % 2 == 1) {
        start = line.rfind('"') + 1;
    } else if (const auto apostrophes = count_byte(line, '\''); apostrophes % 2 == 1) {
        start = line.rfind('\'') + 1;
    } else {
        start = after_last_white_space(line);
    }
    PathToken token;
    token.token = std::string(line.substr(start));
    // "C:" has no separator and would be refused by the test below. It gets the folder part "C:\"
    // while token keeps the typed text.
    if (is_drive(token.token)) {
        token.folder_part = token.token + "\\";
        token.separator = '\\';
        return token;
    }
    const std::size_t last = token.token.find_last_of("/\\");
    if (last == std::string::npos) return std::nullopt;
    // The separator typed last is the one that path_completion_candidates appends to folders.
    token.separator = token.token[last];
    token.folder_part = token.token.substr(0, last + 1);
    token.name_prefix = token.token.substr(last + 1);
    return token;
}

std::filesystem::path path_completion_folder(const PathToken& token, const std::filesystem::path& base,
                                             const std::filesystem::path& home) {
    const std::string& folder = token.folder_part;
    if (folder.size() >= 2 && folder[0] == '~' && is_separator(folder[1])) return home / folder.substr(2);
    // all_of also holds for an empty folder part, so front() below is not reached with an empty
    // string.
    if (std::ranges::all_of(folder, is_separator)) return std::filesystem::path("/");
    if (folder.front() == '/' || (folder.size() >= 2 && is_drive(std::string_view(folder).substr(0, 2))))
        return std::filesystem::path(folder);
    return base / folder;
}

std::vector<std::string> path_completion_candidates(const PathToken& token, const std::vector<FolderEntry>& entries) {
    const std::string lower_prefix = lower_of(token.name_prefix);
    std::vector<std::pair<std::string, std::string>> found;
    const std::size_t count = std::min(entries.size(), path_completion_entry_limit);
    for (std::size_t i = 0; i < count; ++i) {
        const FolderEntry& entry = entries[i];
        if (!lower_of(entry.name).starts_with(lower_prefix)) continue;
        std::string candidate = token.folder_part + entry.name;
        if (entry.is_folder) candidate += token.separator;
        // An entry typed in full is left out, but a folder of that name is still offered, because
        // its candidate ends in a separator that the token lacks.
        if (candidate == token.token) continue;
        found.emplace_back(lower_of(candidate), std::move(candidate));
    }
    // Sorting by lower case, then raw text, puts equal candidates side by side, which the check
    // against back() relies on.
    std::ranges::sort(found);
    std::vector<std::string> candidates;
    for (auto& [lower, candidate] : found) {
        if (!candidates.empty() && candidates.back() == candidate) continue;
        if (candidates.size() == completion_item_limit) break;
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

std::optional<AutomaticCompletion> automatic_completion_items(CompletionSource source, std::size_t minimum_prefix,
                                                              const CompletionSourceResult& words,
                                                              const std::optional<CompletionSourceResult>& functions) {
    AutomaticCompletion completion;
    switch (source) {
        case CompletionSource::words:
            if (words.prefix_characters < minimum_prefix) return std::nullopt;
            completion = {words.candidates, words.start, words.truncated};
            break;
        case CompletionSource::functions:
            if (!functions || functions->prefix_characters < minimum_prefix) return std::nullopt;
            completion = {functions->candidates, functions->start, functions->truncated};
            break;
        case CompletionSource::words_and_functions: {
            // The longer of the two prefixes has to reach the minimum, so one source can qualify
            // for both.
            const std::size_t longest =
                functions ? std::max(words.prefix_characters, functions->prefix_characters) : words.prefix_characters;
            if (longest < minimum_prefix) return std::nullopt;
            // The first of candidates equal but for case stays, words before functions.
            std::vector<std::pair<std::string, std::string>> merged;
            std::unordered_set<std::string> lowered;
            auto take = [&](const std::vector<std::string>& candidates) {
                for (const std::string& candidate : candidates) {
                    std::string lower = lower_of(candidate);
                    if (lowered.insert(lower).second) merged.emplace_back(std::move(lower), candidate);
                }
            };
            take(words.candidates);
            if (functions) take(functions->candidates);
            // The order of the take calls decides which spelling survives; the list itself is then
            // sorted without regard to case.
            std::ranges::sort(merged);
            completion.truncated =
                merged.size() > completion_item_limit || words.truncated || (functions && functions->truncated);
            if (merged.size() > completion_item_limit) merged.resize(completion_item_limit);
            for (auto& [lower, candidate] : merged) completion.items.push_back(std::move(candidate));
            // The start goes with the longer prefix; on a tie the start of the words is used.
            const bool functions_longer = functions && functions->prefix_characters > words.prefix_characters;
            completion.start = functions_longer ? functions->start : words.start;
            break;
        }
    }
    if (completion.items.empty()) return std::nullopt;
    return completion;
}

std::optional<TipHighlight> parameter_tip_highlight(std::string_view signature, std::string_view name,
                                                    const std::vector<std::string>& parameters,
                                                    std::size_t active_parameter) {
    if (active_parameter >= parameters.size()) return std::nullopt;
    const std::string_view line = signature.substr(0, signature.find('\n'));
    std::size_t at = line.find(name);
    if (name.empty() || at == std::string_view::npos) return std::nullopt;
    at += name.size();
    // The search begins after the name and moves past each parameter found, so equal text further
    // left is not taken. For "int add(int a, int b)" with parameters "int a" and "int b" and the
    // second one active, the first is found at 8 to 13 and the result is 15 to 20.
    for (const std::string& parameter : parameters) {
        // A parameter that is empty or not found ends the search without a highlight, since the
        // places of those after it could no longer be relied on.
        const std::size_t found = parameter.empty() ? std::string_view::npos : line.find(parameter, at);
        if (found == std::string_view::npos) return std::nullopt;
        if (parameter == parameters[active_parameter]) return TipHighlight{found, found + parameter.size()};
        at = found + parameter.size();
    }
    return std::nullopt;
}

}  // namespace quillmark
