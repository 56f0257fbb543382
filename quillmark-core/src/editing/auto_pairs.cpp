/*
 * Decides what typing a character does beyond plain insertion: adding a closing partner, wrapping
 * a selection, stepping over a closer already there, or adding an end tag after ">".
 * auto_close_markup_tag tries the pair rules first and turns to the tag rule only when they had no
 * effect. Both passes build edits in original offsets and carry a running delta so that new carets
 * fit the edited text. If neither rule applies, it returns "not handled" and no edits.
 */
#include "quillmark/editing/auto_pairs.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "editing/character_classes.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

using namespace editing_detail;

// These HTML elements take no end tag. Names are lowercased before the comparison, and the list is
// used only for the html kind.
constexpr std::array<std::string_view, 14> void_elements{"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                                         "input", "link", "meta", "param", "source", "track", "wbr"};

// One character can hold both roles: a quote opens and closes its own pair.
struct PairRoles {
    std::optional<char32_t> closer_for_opener;  // set when c opens a pair
    bool closes = false;
};

PairRoles roles_of(char32_t c, const AutoInsertPreferences& p) {
    PairRoles roles;
    // Custom pairs come first, so they can replace a built-in closer. The first complete match
    // wins, and a pair missing either half is ignored.
    for (const CustomAutoInsertPair& pair : p.custom_pairs) {
        if (pair.open && pair.close && *pair.open == c) {
            roles.closer_for_opener = *pair.close;
            break;
        }
    }
    if (!roles.closer_for_opener) {
        if (c == U'(' && p.parentheses) roles.closer_for_opener = U')';
        if (c == U'[' && p.brackets) roles.closer_for_opener = U']';
        if (c == U'{' && p.braces) roles.closer_for_opener = U'}';
        if (c == U'"' && p.double_quotes) roles.closer_for_opener = U'"';
        if (c == U'\'' && p.single_quotes) roles.closer_for_opener = U'\'';
    }
    roles.closes = (c == U'"' && p.double_quotes) || (c == U'\'' && p.single_quotes) || (c == U')' && p.parentheses) ||
                   (c == U']' && p.brackets) || (c == U'}' && p.braces);
    if (!roles.closes) {
        for (const CustomAutoInsertPair& pair : p.custom_pairs) {
            if (pair.open && pair.close && *pair.close == c) {
                roles.closes = true;
                break;
            }
        }
    }
    return roles;
}

std::string utf8_of(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

// Wider than what may start a name: digits, hyphens, dots and colons are accepted here, but
// end_tag_name demands a letter or underscore first.
bool is_tag_name_char(char32_t c) { return c == U'-' || c == U'.' || c == U':' || c == U'_' || is_letter_or_number(c); }

// The name of the start tag the caret ends, when it gets an end tag.
std::optional<std::string> end_tag_name(const TextSource& text, std::size_t caret, MarkupKind markup) {
    // Looking back a limited distance bounds the work per keystroke. The start then moves forward
    // to a character boundary so the text does not begin halfway through a character; a "<" before
    // it is not seen.
    std::size_t from = caret > tag_look_back_bytes ? caret - tag_look_back_bytes : 0;
    while (from < caret && !is_char_boundary(text, from)) ++from;
    const std::string before = text.substr(from, caret - from);
    // Quotes matter only inside a tag, where they hide angle brackets: in <a title="x>y" the tag
    // is still open at the end. An unquoted "<" inside a tag restarts it from there.
    bool inside = false;
    std::size_t tag_start = 0;
    char quote = '\0';
    for (std::size_t i = 0; i < before.size(); ++i) {
        const char c = before[i];
        if (!inside) {
            if (c == '<') {
                inside = true;
                tag_start = i;
            }
        } else if (quote != '\0') {
            if (c == quote) quote = '\0';
        } else if (c == '<') {
            tag_start = i;
        } else if (c == '>') {
            inside = false;
        } else if (c == '"' || c == '\'') {
            quote = c;
        }
    }
    // With a quote still open, the typed ">" belongs to an attribute value and ends no tag.
    if (!inside || quote != '\0') return std::nullopt;
    const std::string_view tag = std::string_view(before).substr(tag_start + 1);
    std::string_view trimmed = tag;
    while (!trimmed.empty() && is_unicode_white_space(static_cast<unsigned char>(trimmed.back())))
        trimmed.remove_suffix(1);
    // Self-closing tags, end tags, and those starting with "!" or "?" get no end tag. The slash is
    // looked for after trailing blanks are cut, so "<br / " counts as self-closing too.
    if (tag.empty() || trimmed.ends_with('/') || tag.starts_with('/') || tag.starts_with('!') || tag.starts_with('?')) {
        return std::nullopt;
    }
    std::size_t end = 0;
    std::optional<char32_t> first;
    // The name stops at the first character that cannot belong to it, which leaves attributes out:
    // <div class="a" gives "div".
    while (end < tag.size()) {
        const std::size_t length = utf8_sequence_length(tag, end);
        if (length == 0) break;
        const char32_t c = utf8_scalar_at(tag, end, length);
        if (!is_tag_name_char(c)) break;
        if (!first) first = c;
        end += length;
    }
    if (end == 0 || !first) return std::nullopt;
    // Rules out text such as "a <3", where the name would begin with a digit.
    if (!(*first == U'_' || is_letter(*first))) return std::nullopt;
    // The name keeps its typed case, so <Div is closed by </Div>.
    std::string name(tag.substr(0, end));
    if (markup == MarkupKind::html &&
        std::find(void_elements.begin(), void_elements.end(), ascii_lower(name)) != void_elements.end()) {
        return std::nullopt;
    }
    return name;
}

}  // namespace

MarkupKind active_markup_kind(const std::optional<std::filesystem::path>& path,
                              std::optional<std::string_view> user_language_name) {
    // A listed extension decides on its own; the user language name is consulted only when there
    // is no path or its extension is in neither list.
    if (path) {
        std::string extension = ascii_lower(path->extension().string());
        if (extension.starts_with('.')) extension.erase(0, 1);
        for (const std::string_view html : {"html", "htm", "xhtml", "jsx", "tsx"}) {
            if (extension == html) return MarkupKind::html;
        }
        for (const std::string_view xml : {"xml", "svg", "xsl", "xslt", "xaml", "plist"}) {
            if (extension == xml) return MarkupKind::xml;
        }
    }
    if (user_language_name) {
        const std::string name = unicode_lower(*user_language_name);
        // Tested before "xml" so that a name containing both counts as html.
        if (name.find("html") != std::string::npos) return MarkupKind::html;
        if (name.find("xml") != std::string::npos) return MarkupKind::xml;
    }
    return MarkupKind::none;
}

EditResult auto_close_markup_tag(const TextSource& text, const Selection& selection, std::string_view typed,
                                 const AutoInsertPreferences& preferences, MarkupKind markup) {
    const auto not_handled = [] { return std::unexpected(std::string("not handled")); };
    if (selection.regions.empty() || !regions_are_valid(text, selection.regions)) return not_handled();
    const auto order = regions_by_lower_end(selection.regions);

    const std::size_t typed_length = typed.empty() ? 0 : utf8_sequence_length(typed, 0);
    // Pair rules need exactly one whole character. Longer input, such as pasted text, skips them
    // and then fails the ">" test below.
    if (typed_length != 0 && typed_length == typed.size()) {
        const char32_t c = utf8_scalar_at(typed, 0, typed_length);
        const PairRoles roles = roles_of(c, preferences);
        if (roles.closer_for_opener || roles.closes) {
            EditOutcome outcome;
            outcome.selection = selection;
            std::ptrdiff_t delta = 0;
            bool used = false;
            const std::string typed_text(typed);
            const std::string closer = roles.closer_for_opener ? utf8_of(*roles.closer_for_opener) : std::string();
            for (const std::size_t index : order) {
                const SelectionRegion& region = selection.regions[index];
                // The sum is signed because delta goes negative when a closer replaces a longer
                // selection.
                const auto moved = [delta](std::size_t offset) {
                    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset) + delta);
                };
                // Stepping over wins over inserting: typing a quote with the caret before the same
                // quote just moves past it. No edit is recorded, so delta stays as it is.
                if (region.empty() && roles.closes && char_at(text, region.caret) == c) {
                    const std::size_t past = moved(region.caret) + typed_length;
                    outcome.selection.regions[index] = {past, past};
                    used = true;
                    continue;
                }
                std::string replacement;
                // When c only closes, closer is empty and this inserts c alone. That is plain
                // typing, so it does not set used.
                if (region.empty()) {
                    replacement = typed_text + closer;
                    const std::size_t caret = moved(region.caret) + typed_length;
                    outcome.selection.regions[index] = {caret, caret};
                    used = used || roles.closer_for_opener.has_value();
                } else if (roles.closer_for_opener) {
                    // The wrapped text stays selected in its original direction. Selecting bytes 5
                    // to 7 and typing "(" selects 6 to 8 afterwards, and delta grows by 2.
                    const std::string inner = text.substr(region.lower(), region.upper() - region.lower());
                    replacement = typed_text + inner + closer;
                    const std::size_t start = moved(region.lower()) + typed_length;
                    outcome.selection.regions[index] = region.backward() ? SelectionRegion{start + inner.size(), start}
                                                                         : SelectionRegion{start, start + inner.size()};
                    used = true;
                } else {
                    replacement = typed_text;
                    const std::size_t caret = moved(region.lower()) + typed_length;
                    outcome.selection.regions[index] = {caret, caret};
                }
                delta += static_cast<std::ptrdiff_t>(replacement.size()) -
                         static_cast<std::ptrdiff_t>(region.upper() - region.lower());
                outcome.edits.push_back({region.lower(), region.upper(), std::move(replacement)});
            }
            // If no region stepped over, paired or wrapped, the edits are dropped and the tag rule
            // gets its turn. This lets a ">" that closes a custom pair still complete a tag.
            if (used) {
                outcome.status = "handled";
                return outcome;
            }
        }
    }

    if (!preferences.html_xml_tags || markup == MarkupKind::none || typed != ">") return not_handled();
    EditOutcome outcome;
    outcome.selection = selection;
    std::ptrdiff_t delta = 0;
    bool closed = false;
    for (const std::size_t index : order) {
        const SelectionRegion& region = selection.regions[index];
        // Regions that end no tag still receive the plain ">", so one closed tag is enough for all
        // regions to be edited together.
        std::string replacement = ">";
        if (region.empty()) {
            if (const auto name = end_tag_name(text, region.caret, markup)) {
                replacement += "</" + *name + ">";
                closed = true;
            }
        }
        // The 1 is the length of ">", which leaves the caret between the two tags: "<b" with the
        // caret at 2 becomes "<b></b>" with the caret at 3.
        const std::size_t caret = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(region.lower()) + delta) + 1;
        outcome.selection.regions[index] = {caret, caret};
        delta += static_cast<std::ptrdiff_t>(replacement.size()) -
                 static_cast<std::ptrdiff_t>(region.upper() - region.lower());
        outcome.edits.push_back({region.lower(), region.upper(), std::move(replacement)});
    }
    if (!closed) return not_handled();
    outcome.status = "handled";
    return outcome;
}

}  // namespace quillmark
