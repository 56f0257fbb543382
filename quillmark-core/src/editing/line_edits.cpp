/*
 * Plans single-line edits such as duplicating, deleting or moving the caret's line, and remaps
 * bookmarked lines to match. plan_line_edit returns one replacement in the old text's offsets plus
 * the caret's new offset, without changing the text. In it, f > e means that the line ends with a
 * newline; the last line may lack one, and most cases treat that separately.
 */
#include "quillmark/editing/line_edits.hpp"

#include <algorithm>

namespace quillmark {

namespace {

// A line's start S, the next line's start F, and its content end E (F − 1 when it ends with a newline).
struct LineBounds {
    std::size_t start = 0;
    std::size_t after = 0;
    std::size_t content_end = 0;
};

LineBounds line_bounds(const TextSource& text, std::size_t line) {
    LineBounds bounds;
    bounds.start = text.line_start(line);
    bounds.after = line + 1 < text.line_count() ? text.line_start(line + 1) : text.size();
    bounds.content_end =
        bounds.after > bounds.start && text.byte_at(bounds.after - 1) == '\n' ? bounds.after - 1 : bounds.after;
    return bounds;
}

}  // namespace

std::expected<LineEdit, std::string_view> plan_line_edit(const TextSource& text, std::size_t caret, LineEditKind kind) {
    const std::size_t length = text.size();
    const std::size_t p = std::min(caret, length);
    const std::size_t line = text.line_of(p);
    const LineBounds cur_line = line_bounds(text, line);
    const std::size_t s = cur_line.start;
    const std::size_t f = cur_line.after;
    const std::size_t e = cur_line.content_end;
    const std::size_t column = floor_char_boundary(text, p) > s ? floor_char_boundary(text, p) - s : 0;
    const std::string cur = text.substr(s, e - s);
    const std::size_t kept_column = std::min(column, cur.size());
    switch (kind) {
        case LineEditKind::duplicate:
            if (length == 0) return std::unexpected(std::string_view("The empty line has nothing to duplicate"));
            // On ab, newline, cd, a caret at 1 inserts at 3 and lands at 4, in the copy; a caret
            // at 4 inserts a newline and cd at 5 and lands at 5 + 1 + 1 = 7.
            if (f > e) return LineEdit{f, f, cur + "\n", f + kept_column};
            return LineEdit{f, f, "\n" + cur, f + 1 + kept_column};
        case LineEditKind::delete_line: {
            // A last line without a newline takes the one before it along, or an empty line would
            // remain: for cd at 3-5, 2-5 is removed.
            const std::size_t a = s > 0 && f == e ? s - 1 : s;
            return LineEdit{a, f, "", a};
        }
        case LineEditKind::move_up: {
            if (s == 0) return std::unexpected(std::string_view("The line is already at the top"));
            const LineBounds prev_line = line_bounds(text, text.line_of(s - 1));
            const std::string prev = text.substr(prev_line.start, prev_line.content_end - prev_line.start);
            // The closing newline is written only if the moved line had one, so the text's ending
            // is unchanged.
            return LineEdit{prev_line.start, f, cur + "\n" + prev + (f > e ? "\n" : ""), prev_line.start + kept_column};
        }
        case LineEditKind::move_down: {
            // The second test also stops a line whose newline ends the text, as just an empty line
            // follows.
            if (f == e || f >= length) return std::unexpected(std::string_view("The line is already at the bottom"));
            const LineBounds next_line = line_bounds(text, line + 1);
            const std::string next = text.substr(f, next_line.content_end - f);
            return LineEdit{s, next_line.after,
                            next + "\n" + cur + (next_line.after > next_line.content_end ? "\n" : ""),
                            s + next.size() + 1 + kept_column};
        }
        case LineEditKind::blank_line_above:
            return LineEdit{s, s, "\n", s};
        case LineEditKind::blank_line_below:
            // When the line has no newline, the inserted one ends it, so the blank line starts one
            // byte further.
            return LineEdit{f, f, "\n", f > e ? f : f + 1};
    }
    return std::unexpected(std::string_view());
}

std::string_view line_edit_success_text(LineEditKind kind) {
    switch (kind) {
        case LineEditKind::duplicate:
            return "Duplicated current line";
        case LineEditKind::delete_line:
            return "Deleted current line";
        case LineEditKind::move_up:
            return "Moved current line up";
        case LineEditKind::move_down:
            return "Moved current line down";
        case LineEditKind::blank_line_above:
            return "Inserted blank line above current";
        case LineEditKind::blank_line_below:
            return "Inserted blank line below current";
    }
    return {};
}

// Line n is the edited line, in the numbering before the edit. The copy made by duplicate gets no
// bookmark, and a deleted line loses its own.
std::vector<std::size_t> map_bookmarked_lines(std::vector<std::size_t> lines, std::size_t n, LineEditKind kind) {
    std::ranges::sort(lines);
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    std::vector<std::size_t> mapped;
    for (const std::size_t b : lines) {
        switch (kind) {
            case LineEditKind::duplicate:
            case LineEditKind::blank_line_below:
                mapped.push_back(b > n ? b + 1 : b);
                break;
            case LineEditKind::delete_line:
                if (b != n) mapped.push_back(b > n ? b - 1 : b);
                break;
            case LineEditKind::move_up:
                // The two swapped lines exchange bookmarks: with n = 3, 3 becomes 2 and 2 becomes
                // 3. n must be at least 1; plan_line_edit refuses to move the first line up.
                mapped.push_back(b == n ? n - 1 : b + 1 == n ? n : b);
                break;
            case LineEditKind::move_down:
                mapped.push_back(b == n ? n + 1 : b == n + 1 ? n : b);
                break;
            case LineEditKind::blank_line_above:
                mapped.push_back(b >= n ? b + 1 : b);
                break;
        }
    }
    // A swap can turn 2 and 3 into 3 and 2, so the order is restored.
    std::ranges::sort(mapped);
    mapped.erase(std::unique(mapped.begin(), mapped.end()), mapped.end());
    return mapped;
}

}  // namespace quillmark
