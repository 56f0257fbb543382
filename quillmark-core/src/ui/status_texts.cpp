/*
 * Measures a caret and its selections in a text rope and formats the figures for a status bar,
 * along with short labels for panes, choices and recovery. compute_document_status checks the
 * offsets before anything is measured; status_main_cell then joins the resulting numbers with the
 * document's other details. Offsets and lengths are in bytes, while the column and the selected
 * character count are in UTF-8 characters. Line and column start at 1, the position at 0.
 */
#include "quillmark/ui/status_texts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "quillmark/base/utf8.hpp"

namespace quillmark {
namespace {

constexpr std::string_view separator = status_separator;

// The end of the text is a valid offset but has no byte, so the size is tested before byte_at. For
// a two-byte character starting at 4, offset 4 passes and 5 fails.
bool on_boundary(const Rope& text, std::size_t offset) {
    if (offset > text.size()) return false;
    return offset == text.size() || !is_utf8_continuation(text.byte_at(offset));
}

// Characters in [from, to), reading only the chunks that hold them.
std::size_t count_chars(const Rope& text, std::size_t from, std::size_t to) {
    std::size_t count = 0;
    const Rope::Chunks chunks = text.chunks_from(from);
    // Stopping at the first chunk that starts at or after to also keeps the unsigned to -
    // it.offset() below from wrapping.
    for (auto it = chunks.begin(); it != chunks.end() && it.offset() < to; ++it) {
        const std::string_view chunk = *it;
        // Clips the range to this chunk. With from 10 and to 25, a 10-byte chunk at 8 gives its
        // bytes 2 to 10 and the next one, at 18, gives 0 to 7, which makes 15 in all.
        const std::size_t begin = from > it.offset() ? from - it.offset() : 0;
        const std::size_t stop = std::min(chunk.size(), to - it.offset());
        if (begin < stop) count += utf8_scalar_count(chunk.substr(begin, stop - begin));
    }
    return count;
}

DocumentStatus status_of(const Rope& text, std::size_t caret, std::span<const SelectionRange> ranges) {
    DocumentStatus status;
    status.length = text.size();
    status.lines = text.line_count();
    const std::size_t line = text.line_of(caret);
    status.line = line + 1;
    // Counting starts at the line and not at the document, so the cost depends on the caret's
    // distance from the line start.
    status.column = count_chars(text, text.line_start(line), caret) + 1;
    status.position = caret;

    std::vector<SelectionRange> merged;
    for (const auto& range : ranges) {
        const auto lo = std::min(range.start, range.end), hi = std::max(range.start, range.end);
        if (lo == hi) continue;
        // Counted before merging, so two overlapping selections still count as two, while empty
        // ranges have already been skipped.
        ++status.range_count;
        merged.push_back({lo, hi});
    }
    // The merge compares a range only with the last one kept, which works only when they are
    // ordered by start.
    std::sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    // Merges in place: out counts the ranges kept and never passes i, so no unread entry is
    // overwritten. [2, 5) and [4, 9) become [2, 9), giving 7 selected bytes instead of 8, as the
    // shared byte counts once.
    std::size_t out = 0;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        if (out > 0 && merged[i].start <= merged[out - 1].end) {
            // The max matters when a range lies wholly inside the previous one, whose end must not
            // be pulled back.
            merged[out - 1].end = std::max(merged[out - 1].end, merged[i].end);
        } else {
            merged[out++] = merged[i];
        }
    }
    merged.resize(out);
    for (const auto& range : merged) {
        status.selected_bytes += range.end - range.start;
        status.selected_chars += count_chars(text, range.start, range.end);
    }
    return status;
}

}  // namespace

DocumentStatus compute_document_status(const Rope& text, std::size_t caret, std::span<const SelectionRange> ranges) {
    bool valid = on_boundary(text, caret);
    for (const auto& range : ranges) valid = valid && on_boundary(text, range.start) && on_boundary(text, range.end);
    if (!valid) return status_of(text, 0, {});
    return status_of(text, caret, ranges);
}

// Two ranges holding 7 characters in 9 bytes give "2: 7c/9b". The leading count is left out for a
// single range, and no selection gives "0c/0b".
std::string selection_text(const DocumentStatus& s) {
    if (s.range_count > 1) return fmt::format("{}: {}c/{}b", s.range_count, s.selected_chars, s.selected_bytes);
    return fmt::format("{}c/{}b", s.selected_chars, s.selected_bytes);
}

std::size_t bookmark_line_count(const Rope& text, std::span<const std::size_t> bookmark_offsets) {
    std::vector<std::size_t> lines;
    lines.reserve(bookmark_offsets.size());
    // An offset past the end is pulled back to it and so counts for the last line.
    for (std::size_t offset : bookmark_offsets) lines.push_back(text.line_of(std::min(offset, text.size())));
    std::sort(lines.begin(), lines.end());
    return static_cast<std::size_t>(std::unique(lines.begin(), lines.end()) - lines.begin());
}

std::string_view line_ending_name(LineEndingKind line_ending) {
    switch (line_ending) {
        case LineEndingKind::crlf:
            return "CRLF";
        case LineEndingKind::cr:
            return "CR";
        case LineEndingKind::lf:
            break;
    }
    return "LF";
}

std::string status_path_cell(std::optional<std::string_view> display_path) {
    return display_path ? std::string(*display_path) : std::string("Untitled");
}

std::string status_main_cell(const StatusCellInputs* doc, std::string_view status_text) {
    // Returns early so that the code below can read doc without further checks.
    if (doc == nullptr) return std::string(status_text);
    const auto& s = doc->status;
    std::string language = doc->language;
    if (doc->collapsed_folds > 0) {
        language =
            fmt::format("{}{}{} folds ({} collapsed)", language, separator, doc->fold_regions, doc->collapsed_folds);
    } else if (doc->fold_regions > 0) {
        language = fmt::format("{}{}{} folds", language, separator, doc->fold_regions);
    }
    const std::string_view syntax = doc->syntax_errors ? "  |  syntax errors" : "";
    std::string view;
    // Without a split the text stays empty. Otherwise it brings its own separator, so the format
    // string below serves both cases.
    if (doc->split_active_view) {
        view = fmt::format("{}{}", separator, *doc->split_active_view == 0 ? "Primary view" : "Secondary view");
    }
    const std::string_view mode = doc->mode == DocumentMode::monitoring  ? "Monitoring"
                                  : doc->mode == DocumentMode::read_only ? "Read-only"
                                                                         : "Editable";
    // Arguments fill the braces by position, so a field added to the text needs its argument at
    // the same place in the list.
    return fmt::format(
        "Len {}  |  Lines {}  |  Ln {}, Col {}  |  Pos {}  |  Sel {}  |  {}{}  |  {} {}  |  {} {}{}  |  {}  |  {}  |  "
        "{}  |  {} documents  |  {}",
        s.length, s.lines, s.line, s.column, s.position, selection_text(s), language, syntax, doc->carets,
        doc->carets == 1 ? "caret" : "carets", doc->bookmark_lines, doc->bookmark_lines == 1 ? "bookmark" : "bookmarks",
        view, doc->encoding, line_ending_name(doc->line_ending), mode, doc->open_documents, status_text);
}

std::string status_right_cell(bool show_end_of_line, bool show_whitespace, bool word_wrap, int zoom_points) {
    const std::string_view symbols =
        show_end_of_line ? (show_whitespace ? "all" : "EOL") : (show_whitespace ? "space/tab" : "none");
    // The plus flag gives zero and positive values a sign as well: +0, +2, -1.
    return fmt::format("Symbols {}  |  Wrap {}  |  Zoom {:+} pt", symbols, word_wrap ? "on" : "off", zoom_points);
}

std::string recovery_banner_text(std::size_t pending, std::size_t first_documents, std::size_t first_unsaved) {
    // With nothing pending the text is empty, so no "1 of 0" is ever produced.
    if (pending == 0) return {};
    return fmt::format("Recovery snapshot 1 of {}: {} tabs, {} with unsaved changes", pending, first_documents,
                       first_unsaved);
}

std::string split_pane_header(std::uint8_t pane_index, std::uint8_t active_view) {
    const std::string_view name = pane_index == 0 ? "Primary view" : "Secondary view";
    return pane_index == active_view ? fmt::format("\u25CF {}", name) : std::string(name);
}

std::string radio_choice_label(std::string_view label, bool chosen) {
    return fmt::format("{} {}", chosen ? "\u25CF" : "\u25CB", label);
}

std::string active_toggle_label(std::string_view label, bool on) {
    return on ? fmt::format("\u25CF {}", label) : std::string(label);
}

std::string marked_choice_label(std::string_view label, bool current) {
    return current ? fmt::format("\u25CF  {}", label) : std::string(label);
}

// Turns a zero-based index into a one-based label of at least two digits: 0 gives 01, 9 gives 10
// and 99 gives 100.
std::string format_ordinal_label(std::size_t value) { return fmt::format("{:02}", value + 1); }

}  // namespace quillmark
