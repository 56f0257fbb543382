/*
 * Plans the edits for pressing Enter at one or more regions, and picks the indent style by
 * language. Each region is replaced by a line feed and the blanks that lead its line; in advanced
 * mode a caret after an opening bracket gets one more indent unit. Edits keep offsets in the
 * original text, while the new carets are shifted by the growth of the edits before them, so
 * regions must be handled from the start of the text onwards.
 */
#include "quillmark/editing/auto_indent.hpp"

#include <string>
#include "editing/character_classes.hpp"

namespace quillmark {

namespace {

using namespace editing_detail;

// The null character means the input opens nothing, which the caller tests for.
char closer_of(char opener) {
    switch (opener) {
        case '(':
            return ')';
        case '[':
            return ']';
        case '{':
            return '}';
        default:
            return '\0';
    }
}

}  // namespace

// An override supplies both settings together; the defaults apply only when the language has no
// entry.
IndentStyle indentation_override_for(const std::map<LanguageId, IndentationProfile>& overrides, LanguageId language,
                                     bool default_spaces, std::uint8_t default_tab_width) {
    if (const auto found = overrides.find(language); found != overrides.end()) {
        return {found->second.indent_with_spaces, found->second.tab_width};
    }
    return {default_spaces, default_tab_width};
}

IndentStyle indentation_for_language(const EditorPreferences& editor, const IndentationPreferences& indentation,
                                     std::optional<LanguageId> language) {
    if (!language) return {editor.indent_with_spaces, editor.tab_width};
    return indentation_override_for(indentation.overrides, *language, editor.indent_with_spaces, editor.tab_width);
}

EditResult auto_indent_on_enter(const TextSource& text, const Selection& selection, IndentStyle style,
                                IndentMode mode) {
    const auto not_handled = [] { return std::unexpected(std::string("not handled")); };
    if (selection.regions.empty() || style.tab_width == 0 || !regions_are_valid(text, selection.regions)) {
        return not_handled();
    }
    const std::string unit = style.indent_with_spaces ? std::string(style.tab_width, ' ') : std::string("\t");
    EditOutcome outcome;
    outcome.selection = selection;
    std::ptrdiff_t delta = 0;
    for (const std::size_t index : regions_by_lower_end(selection.regions)) {
        const SelectionRegion& region = selection.regions[index];
        const std::size_t line_start = text.line_start(text.line_of(region.lower()));
        const std::size_t next_line = text.line_start(text.line_of(region.lower()) + 1);
        std::string line = text.substr(line_start, next_line - line_start);
        // The last line may have no line feed, so it is dropped only when present.
        if (line.ends_with('\n')) line.pop_back();
        const std::size_t at = region.lower() - line_start;
        // Only blanks before the caret are copied. With four leading spaces and the caret after
        // two, two are copied and the other two follow the caret to the new line, which keeps an
        // indent of four.
        std::size_t blanks = 0;
        while (blanks < line.size() && blanks < at && is_blank(line[blanks])) ++blanks;
        const std::string leading = line.substr(0, blanks);

        bool opens = false;
        bool closes = false;
        if (mode == IndentMode::advanced && region.empty()) {
            std::size_t before = at;
            while (before > 0 && is_blank(line[before - 1])) --before;
            const char opener = before > 0 ? closer_of(line[before - 1]) : '\0';
            opens = opener != '\0';
            // Blanks between the caret and the closer are looked past but not removed, so they
            // stay in front of the closer.
            std::size_t after = at;
            while (after < line.size() && is_blank(line[after])) ++after;
            closes = opens && after < line.size() && line[after] == opener;
        }
        std::string replacement = "\n" + leading + (opens ? unit : std::string());
        // Measured before the closer's line is added, so the caret stays on the middle line. For "
        // f {}" with the caret at 5 and a unit of four spaces, it lands at 5 + 1 + 2 + 4 = 12, and
        // the brace moves to its own line indented by two.
        const std::size_t caret = shifted(region.lower(), delta) + replacement.size();
        if (closes) replacement += "\n" + leading;
        outcome.selection.regions[index] = {caret, caret};
        delta += length_change(region.upper() - region.lower(), replacement.size());
        outcome.edits.push_back({region.lower(), region.upper(), std::move(replacement)});
    }
    outcome.status = "handled";
    return outcome;
}

}  // namespace quillmark
