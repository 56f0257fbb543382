// Everything the editor view draws of a document beyond its text: highlight spans split into
// lines, fold regions and which are collapsed, lines hidden by hand and what is really hidden,
// link, smart-highlight and decoration spans, style overrides, link and view options. Every
// change that alters what is drawn increments `revision`, and every setter compares before it
// stores. Offsets are bytes, lines zero-based. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "quillmark/preferences/editor_display.hpp"
#include "quillmark/preferences/editor_preferences.hpp"
#include "quillmark/syntax/syntax_analysis.hpp"
#include "quillmark/syntax/syntax_line_spans.hpp"
#include "quillmark/syntax/url_detection.hpp"
#include "quillmark/text/line_shift.hpp"
#include "quillmark/text/text_source.hpp"

namespace quillmark {

struct LineSpan {
    std::size_t start = 0;  // relative to the line start
    std::size_t end = 0;    // exclusive
    std::optional<SyntaxTextStyle> style;
    std::optional<HighlightKind> kind;  // none: whole-line style, links, smart highlights, decorations
    friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

using LineSpanMap = std::map<std::size_t, std::vector<LineSpan>>;

struct LineRange {
    std::size_t first = 0;
    std::size_t last = 0;  // inclusive
    friend bool operator==(const LineRange&, const LineRange&) = default;
};

struct EditorViewOptions {
    bool dark_theme = false;
    std::uint8_t font_size = 11;
    std::uint8_t tab_width = 4;
    // Display switches that the view commands set; stored and compared here only.
    EditorDisplay display;
    friend bool operator==(const EditorViewOptions&, const EditorViewOptions&) = default;
};

struct SmartHighlightOptions {
    bool enabled = true;
    bool match_case = false;
    bool whole_word = false;
};

struct DocumentLanguageSummary {
    std::size_t fold_count = 0;
    std::size_t collapsed_count = 0;
    LanguageId language = LanguageId::plain_text;
    bool has_syntax_errors = false;
};

struct ToggledFold {
    std::size_t start_byte = 0;
    std::size_t end_byte = 0;
    std::size_t start_line = 0;
    std::size_t end_line = 0;
    bool collapsed = false;
};

enum class FoldState : std::uint8_t { expanded = 0, collapsed = 1, no_fold = 2 };

inline constexpr std::size_t decoration_range_limit = 10'000;
inline constexpr std::size_t smart_highlight_char_limit = 2'048;

class DocumentSyntaxState {
public:
    [[nodiscard]] DocumentLanguageSummary document_language() const;
    // Resets the analysis for a new language; returns the number of merged hidden ranges.
    std::size_t set_document_language(LanguageId language);
    void set_style_overrides(std::vector<SyntaxStyleOverride> overrides);
    void set_view_options(const EditorViewOptions& options);
    [[nodiscard]] UrlPreferences clone_link_options() const { return link_options_; }
    void set_link_options(const UrlPreferences& options);

    std::size_t expand_all_folds();
    // Collapses every fold region; returns the number of collapsed regions.
    std::size_t collapse_all_folds();
    [[nodiscard]] FoldState is_fold_collapsed_at(std::size_t line) const;
    std::size_t expand_folds_hiding_position(std::size_t line);
    std::optional<ToggledFold> toggle_fold_at_line(std::size_t line);

    // Lines hidden by hand (Hide Lines); each call recomputes what is hidden.
    void add_hidden_range(LineRange range);
    void set_hidden_ranges(std::vector<LineRange> ranges);
    [[nodiscard]] std::size_t hidden_line_count() const;
    [[nodiscard]] std::size_t document_line_for_visible_line(std::size_t visible, std::size_t line_count) const;
    std::size_t recompute_hidden_lines();

    bool set_decoration_ranges(const TextSource& text, const std::vector<std::pair<std::size_t, std::size_t>>& ranges);
    void update_smart_highlights(const TextSource& text, std::optional<std::pair<std::size_t, std::size_t>> selection,
                                 const SmartHighlightOptions& options);

    // Moves fold regions, collapsed folds and hand-hidden lines with one change of the text, so
    // that they stay on their lines until the next analysis replaces the folds. True when
    // anything moved.
    bool map_through_change(const LineShift& shift);

    void apply_syntax_results(const TextSource& text, const SyntaxAnalysis& outcome, LineSpanMap link_spans);
    // The same with the spans already split (`split_syntax_spans` of the same text and outcome);
    // returns the replaced line spans, so the caller can release them away from the window thread.
    SyntaxLineSpans apply_syntax_results(SyntaxAnalysis&& outcome, SplitSyntaxSpans split, LineSpanMap link_spans);

    // A result that carries only the shown lines afresh (the worker's first result of a large
    // text): the line spans, the links and whether the parser found errors are replaced; the folds,
    // which moved with the edits, stay until the whole result. Returns the replaced spans.
    SyntaxLineSpans apply_shown_lines(SplitSyntaxSpans split, bool has_errors, LineSpanMap link_spans);

    // Read access for the styling adapter.
    [[nodiscard]] std::uint64_t revision() const { return revision_; }
    [[nodiscard]] const SyntaxLineSpans& line_spans() const { return line_spans_; }
    [[nodiscard]] const std::vector<FoldRegion>& fold_regions() const { return folds_; }
    [[nodiscard]] const std::set<std::size_t>& collapsed_folds() const { return collapsed_; }
    [[nodiscard]] const std::vector<LineRange>& hidden_ranges() const { return hidden_; }
    [[nodiscard]] const std::vector<LineRange>& merged_hidden_ranges() const { return merged_hidden_; }
    // The comment and string pieces of the spans, line by line (see `comment_and_string_ranges`).
    [[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> comment_and_string_ranges(
        const TextSource& text) const {
        return quillmark::comment_and_string_ranges(text, line_spans_);
    }
    [[nodiscard]] const LineSpanMap& link_spans() const { return link_spans_; }
    [[nodiscard]] const LineSpanMap& smart_highlight_spans() const { return smart_spans_; }
    [[nodiscard]] const LineSpanMap& decoration_spans() const { return decoration_spans_; }
    [[nodiscard]] const std::vector<SyntaxStyleOverride>& style_overrides() const { return overrides_; }
    [[nodiscard]] const EditorViewOptions& view_options() const { return view_options_; }

private:
    void bump() { ++revision_; }

    SyntaxLineSpans line_spans_;
    std::vector<FoldRegion> folds_;
    std::vector<LineRange> hidden_;
    std::vector<LineRange> merged_hidden_;
    std::vector<SyntaxStyleOverride> overrides_;
    UrlPreferences link_options_;
    LanguageId language_ = LanguageId::plain_text;
    bool has_syntax_errors_ = false;
    std::uint64_t revision_ = 0;
    LineSpanMap link_spans_;
    LineSpanMap smart_spans_;
    LineSpanMap decoration_spans_;
    std::set<std::size_t> collapsed_;
    EditorViewOptions view_options_;
};

// The next collapsed fold, in start order from `from_start` on, that hides `line` (its start line
// is before the line and its end line at or after it): its start line, or none.
[[nodiscard]] std::optional<std::size_t> next_fold_hiding_position(const std::vector<FoldRegion>& folds,
                                                                   const std::set<std::size_t>& collapsed,
                                                                   std::size_t line, std::size_t from_start = 0);

// Link ranges split over the lines they cover, line-relative (a link part may hold the line break).
[[nodiscard]] LineSpanMap link_spans_from_ranges(const TextSource& text, const std::vector<LinkRange>& ranges);

// An inclusive line range after a change; none when every one of its lines was removed.
[[nodiscard]] std::optional<LineRange> map_line_range(LineRange range, const LineShift& shift);

// Sorts by first line and merges ranges that overlap or touch.
[[nodiscard]] std::vector<LineRange> merge_line_ranges(std::vector<LineRange> ranges);

}  // namespace quillmark
