/*
 * Plans trimming, joining and tab or space conversion as one edit over a range of text.
 * plan_blank_operation picks the range, splits it at line feeds, passes each line to process_line
 * and puts the results back together with line feeds or spaces. The caret travels along as an
 * offset within its line and is turned back into a document offset at the end. Widths are counted
 * in columns from the start of each piece, with one column per character and tabs reaching to the
 * next stop.
 */
#include "quillmark/editing/blank_operations.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include "editing/character_classes.hpp"

namespace quillmark {

namespace {

using namespace editing_detail;

struct LineResult {
    std::string text;
    std::size_t caret = 0;  // in `text`, when the line held the caret
};

// The stop is always past the column: with width 4, column 3 gives 4 and column 4 gives 8. The
// width must not be zero.
std::size_t next_tab_stop(std::size_t column, std::size_t tab_width) { return (column / tab_width + 1) * tab_width; }

// A run of blanks from column a to column b, with tabs only where one stands for two columns or more.
void append_blank_run(std::string& out, std::size_t a, std::size_t b, std::size_t tab_width,
                      std::optional<std::size_t> caret_column, std::size_t out_base,
                      std::optional<std::size_t>& caret) {
    std::size_t column = a;
    if (caret_column && *caret_column <= column) caret = out_base + out.size();
    // With width 4, a run from column 3 to 8 becomes a space and a tab: the stop at 4 is only one
    // column away, the one at 8 is four. From 2 to 7 it becomes a tab and three spaces, as a tab
    // at 4 would overshoot.
    while (column < b) {
        const std::size_t t = next_tab_stop(column, tab_width);
        if (t > b || t - column < 2) {
            out += ' ';
            column += 1;
        } else {
            out += '\t';
            column = t;
        }
        // A caret whose column falls within a new tab moves to just after it.
        if (caret_column && !caret && *caret_column <= column) caret = out_base + out.size();
    }
}

// Rebuilds blank runs from the columns they span, so mixed tabs and spaces keep their width. The
// caret is kept by column inside a run and by byte position elsewhere.
LineResult rewrite_runs(std::string_view line, std::size_t tab_width, bool leading_only,
                        std::optional<std::size_t> caret_in) {
    LineResult result;
    std::optional<std::size_t> caret;
    std::size_t column = 0;
    std::size_t i = 0;
    bool first_run = true;
    while (i < line.size()) {
        // With leading_only, the first character that is not blank clears first_run, and later
        // blanks are copied as they are.
        if (is_blank(line[i]) && (!leading_only || first_run)) {
            const std::size_t run_start = i;
            const std::size_t a = column;
            std::optional<std::size_t> caret_column;
            while (i < line.size() && is_blank(line[i])) {
                if (caret_in && *caret_in == i) caret_column = column;
                column = line[i] == '\t' ? next_tab_stop(column, tab_width) : column + 1;
                ++i;
            }
            (void)run_start;
            append_blank_run(result.text, a, column, tab_width, caret_column, 0, caret);
            first_run = false;
            continue;
        }
        first_run = false;
        if (caret_in && *caret_in == i && !caret) caret = result.text.size();
        result.text += line[i];
        if (!is_utf8_continuation(line[i])) column = line[i] == '\t' ? next_tab_stop(column, tab_width) : column + 1;
        ++i;
    }
    // A caret at the end of the line is not met by the loop, so it goes to the end of the result.
    if (caret_in && !caret) caret = result.text.size();
    result.caret = caret.value_or(0);
    return result;
}

LineResult process_line(std::string_view line, BlankOperation operation, std::size_t tab_width,
                        std::optional<std::size_t> caret) {
    switch (operation) {
        case BlankOperation::trim_trailing:
        case BlankOperation::trim_leading:
        case BlankOperation::trim_both:
        case BlankOperation::trim_and_join: {
            const bool leading = operation != BlankOperation::trim_trailing;
            const bool trailing = operation != BlankOperation::trim_leading;
            std::size_t start = 0;
            std::size_t end = line.size();
            if (leading) {
                while (start < end && is_blank(line[start])) ++start;
            }
            if (trailing) {
                while (end > start && is_blank(line[end - 1])) --end;
            }
            if (!trailing && start == line.size()) end = start;
            const std::size_t kept = end - start;
            // A caret in the removed leading blanks goes to 0, and one in the removed trailing
            // blanks to the end of what is kept. For "  ab  " trimmed on both sides, caret 5
            // becomes min(5 - 2, 2) = 2.
            const std::size_t moved = caret ? std::min(*caret > start ? *caret - start : 0, kept) : 0;
            return {std::string(line.substr(start, kept)), moved};
        }
        case BlankOperation::line_endings_to_spaces:
            // The line itself stays as it is; plan_blank_operation replaces the line feeds between
            // lines.
            return {std::string(line), caret.value_or(0)};
        case BlankOperation::tabs_to_spaces: {
            LineResult result;
            std::size_t column = 0;
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (caret && *caret == i) result.caret = result.text.size();
                if (line[i] == '\t') {
                    // A tab fills only up to its stop: in "a\tb" with width 4 it becomes three
                    // spaces, not four.
                    const std::size_t stop = next_tab_stop(column, tab_width);
                    result.text.append(stop - column, ' ');
                    column = stop;
                } else {
                    result.text += line[i];
                    if (!is_utf8_continuation(line[i])) ++column;
                }
            }
            if (caret && *caret >= line.size()) result.caret = result.text.size();
            return result;
        }
        case BlankOperation::spaces_to_tabs:
            return rewrite_runs(line, tab_width, false, caret);
        case BlankOperation::leading_spaces_to_tabs:
            return rewrite_runs(line, tab_width, true, caret);
    }
    return {};
}

}  // namespace

std::string_view blank_operation_label(BlankOperation operation) {
    switch (operation) {
        case BlankOperation::trim_trailing:
            return "Trimmed trailing spaces";
        case BlankOperation::trim_leading:
            return "Trimmed leading spaces";
        case BlankOperation::trim_both:
            return "Trimmed leading and trailing spaces";
        case BlankOperation::line_endings_to_spaces:
            return "Converted line endings to spaces";
        case BlankOperation::trim_and_join:
            return "Trimmed spaces and joined lines";
        case BlankOperation::tabs_to_spaces:
            return "Converted tabs to spaces";
        case BlankOperation::spaces_to_tabs:
            return "Converted spaces to tabs";
        case BlankOperation::leading_spaces_to_tabs:
            return "Converted leading spaces to tabs";
    }
    return {};
}

EditResult plan_blank_operation(const TextSource& text, const Selection& selection, BlankOperation operation,
                                std::size_t tab_width) {
    if (selection.regions.size() != 1) {
        return std::unexpected("Blank operations require one caret or one continuous selection");
    }
    const SelectionRegion region = selection.regions.front();
    if (region.upper() > text.size() || !is_char_boundary(text, region.anchor) ||
        !is_char_boundary(text, region.caret)) {
        return std::unexpected("the selection is outside the document or a UTF-8 character");
    }
    // A zero width would make next_tab_stop divide by zero. It is refused for trims too, though
    // they do not use it.
    if (tab_width == 0) return std::unexpected("tab width must be greater than zero");

    // A bare caret means the whole document. A selection is widened to full lines, except when
    // converting line endings, which touches only the selected bytes.
    std::size_t start = 0;
    std::size_t end = text.size();
    if (!region.empty()) {
        if (operation == BlankOperation::line_endings_to_spaces) {
            start = region.lower();
            end = region.upper();
        } else {
            start = text.line_start(text.line_of(region.lower()));
            // A selection that ends just after a line feed ends with that line.
            const std::size_t last_probe = region.upper() - (text.byte_at(region.upper() - 1) == '\n' ? 1 : 0);
            end = text.line_start(text.line_of(std::max(last_probe, region.lower())) + 1);
        }
    }
    const std::string old_text = text.substr(start, end - start);
    const bool joining =
        operation == BlankOperation::line_endings_to_spaces || operation == BlankOperation::trim_and_join;
    std::string result;
    result.reserve(old_text.size());
    std::optional<std::size_t> new_caret;
    std::size_t line_feeds = 0;
    std::size_t at = 0;
    while (at < old_text.size()) {
        const std::size_t lf = old_text.find('\n', at);
        const std::size_t line_end = lf == std::string::npos ? old_text.size() : lf;
        std::optional<std::size_t> caret_in_line;
        // Both ends are included, so a caret just before a line feed belongs to the line it ends,
        // and one just after it to the next line.
        if (region.empty() && region.caret >= start + at && region.caret <= start + line_end) {
            caret_in_line = region.caret - start - at;
        }
        const LineResult line =
            process_line(std::string_view(old_text).substr(at, line_end - at), operation, tab_width, caret_in_line);
        if (caret_in_line) new_caret = result.size() + line.caret;
        result += line.text;
        if (lf == std::string::npos) break;
        ++line_feeds;
        // A final line feed is replaced as well, so joining "a\nb\n" gives "a b " with a trailing
        // space.
        result += joining ? ' ' : '\n';
        at = lf + 1;
    }
    // Text after the last line feed counts as a line: "a\nb" and "a\nb\n" both give 2, and empty
    // text gives 0.
    const std::size_t lines = line_feeds + (old_text.empty() || old_text.ends_with('\n') ? 0 : 1);
    const std::string label(blank_operation_label(operation));
    // An unchanged result yields no edits and leaves the selection alone, with the status saying
    // so.
    if (result == old_text) return EditOutcome{{}, selection, label + std::string(no_changes_suffix)};

    Selection after;
    if (region.empty()) {
        // A caret after the final line feed lies in no line the loop visits, so it falls back to
        // the end of the result: "a \n" with the caret at 3 trims to "a\n" with the caret at 2.
        const std::size_t caret = start + new_caret.value_or(result.size());
        after = single_region(caret, caret);
    } else if (region.backward()) {
        after = single_region(start + result.size(), start);
    } else {
        after = single_region(start, start + result.size());
    }
    return EditOutcome{
        {TextEdit{start, end, std::move(result)}}, std::move(after), label + " across " + counted(lines, "line")};
}

}  // namespace quillmark
