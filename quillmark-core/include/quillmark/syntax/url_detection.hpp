// Clickable links in document text: the 28 built-in scheme prefixes plus the user's own, found
// at word starts and ended by the URL grammar of paths, queries (with quoted values) and
// fragments, trailing punctuation trimmed. Pure text work, linear in the scanned text; a link
// never spans a line break. Offsets are bytes.
#pragma once

#include <cstddef>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preferences/editor_preferences.hpp"
#include "quillmark/text/text_source.hpp"

namespace quillmark {

struct LinkRange {
    std::size_t start = 0;
    std::size_t end = 0;  // exclusive
    friend bool operator==(const LinkRange&, const LinkRange&) = default;
};

// The built-in prefixes followed by the custom schemes, in matching order.
[[nodiscard]] std::vector<std::string> link_scheme_prefixes(const UrlPreferences& preferences);

// Links of one piece of text (no line breaks expected), relative to it, in text order. A stop
// request ends the scan within a line too (a line may be a whole file); what was found so far is
// returned.
[[nodiscard]] std::vector<LinkRange> find_links_in_text(std::string_view text, std::span<const std::string> schemes,
                                                        const std::stop_token& stop = {});

// Links of the lines of [start, end) of the document text, in document offsets; empty when links are off.
// A stop request ends the scan between pieces of the text; what was found so far is returned.
[[nodiscard]] std::vector<LinkRange> find_links_in_range(const TextSource& text, std::size_t start, std::size_t end,
                                                         const UrlPreferences& preferences,
                                                         const std::stop_token& stop = {});
[[nodiscard]] std::vector<LinkRange> find_links_in_document(const TextSource& text, const UrlPreferences& preferences,
                                                            const std::stop_token& stop = {});

}  // namespace quillmark
