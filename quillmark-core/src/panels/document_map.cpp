/*
 * Reduces a document to a bounded number of rows for a miniature map, each row keeping the indent
 * and width of its widest line. The model is built in one pass over the text chunks, after the
 * line count has fixed the rows; single lines can be measured again later. Bars and the
 * visible-range frame are then computed from the model in map units, and a vertical position is
 * turned back into a line. Line numbers are zero-based throughout, and the ends of ranges are
 * inclusive.
 */
#include "quillmark/panels/document_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

constexpr std::uint64_t tab_columns = 4;
// Enough bytes of a line to reach the column cap even when every character takes four bytes.
constexpr std::size_t measured_prefix_bytes = document_map_max_columns * 4;

// Both fields are in columns, and width leaves out the indent: a tab followed by "ab" measures as
// indent 4, width 2.
struct LineMeasure {
    std::uint64_t indent = 0;
    std::uint64_t width = 0;
};

// Repeats the value in all eight bytes, so one 64-bit operation can test or change eight
// characters.
constexpr std::uint64_t each_byte(std::uint8_t value) { return 0x0101010101010101ull * value; }

// Eight bytes at a time: a byte with its high bit set, or a zero byte of word ^ tabs.
bool has_tab_or_non_ascii(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        // memcpy reads the word without needing the text to be aligned.
        std::memcpy(&word, text.data() + i, 8);
        const std::uint64_t tabs = word ^ each_byte('\t');
        // Subtracting 1 from a zero byte sets its high bit. The borrow may also mark a byte above
        // it, but only when a real zero exists, so the yes or no answer holds.
        if ((word | ((tabs - each_byte(1)) & ~tabs)) & each_byte(0x80)) return true;
    }
    for (; i < text.size(); ++i) {
        if (text[i] == '\t' || static_cast<unsigned char>(text[i]) >= 0x80) return true;
    }
    return false;
}

// Tab = 4 columns, every other character 1; the total stops at the cap. The indent is the total
// after the leading white space (Unicode White_Space).
LineMeasure measure_line(std::string_view line) {
    constexpr std::uint64_t cap = document_map_max_columns;
    std::uint64_t total = 0;
    std::uint64_t indent = 0;
    std::size_t pos = 0;
    // Leading white space.
    while (pos < line.size() && total < cap) {
        const char c = line[pos];
        char32_t scalar = static_cast<unsigned char>(c);
        std::size_t length = 1;
        if (static_cast<unsigned char>(c) >= 0x80) {
            const Utf8Scalar decoded = decode_utf8_at(line, pos);
            scalar = decoded.value;
            // At least one byte is consumed, so the loop moves on even if decoding reports a
            // length of 0.
            length = std::max<std::size_t>(decoded.length, 1);
        }
        if (!is_unicode_white_space(scalar)) break;
        total = std::min(total + (c == '\t' ? tab_columns : 1), cap);
        // The indent follows the total, so a line of white space alone ends with width 0 and
        // leaves its row unchanged.
        indent = total;
        pos += length;
    }
    if (total < cap && pos < line.size()) {
        const std::string_view rest = line.substr(pos);
        // Checking as many bytes as there are columns left is enough: either the head is the whole
        // rest, or its plain ASCII already fills the cap.
        const std::string_view head = rest.substr(0, static_cast<std::size_t>(cap - total));
        if (!has_tab_or_non_ascii(head)) {
            // One column a byte: the common case, without a walk over the characters.
            total = std::min<std::uint64_t>(total + rest.size(), cap);
        } else {
            for (const char c : rest) {
                if (total >= cap) break;
                // The lead byte has already counted the character.
                if (is_utf8_continuation(c)) continue;
                total = std::min(total + (c == '\t' ? tab_columns : 1), cap);
            }
        }
    }
    return {indent, total > indent ? total - indent : 0};
}

// The row whose range holds the line: the last row starting at or before it. (floor(i·R/n) would
// put some lines of a long document into the row before their own.)
std::uint64_t row_of_line(const DocumentMapModel& model, std::uint64_t line) {
    const auto rows = static_cast<std::uint64_t>(model.rows.size());
    const std::uint64_t lines = std::max<std::uint64_t>(model.line_count, 1);
    // line < 2^48 and rows ≤ 1200 keep the product inside 64 bits.
    return std::min(rows - 1, ((line + 1) * rows - 1) / lines);
}

// Indent and width are replaced together so that they describe one real line; on equal widths the
// earlier measurement stays.
void widen(DocumentMapRow& row, LineMeasure measure) {
    if (measure.width > row.width) {
        row.width = measure.width;
        row.indent = measure.indent;
    }
}

void widen_row(DocumentMapModel& model, std::uint64_t line, LineMeasure measure) {
    if (!model.rows.empty()) widen(model.rows[row_of_line(model, line)], measure);
}

// The rows of the lines in order, without a division per line.
class RowCursor {
public:
    // The cursor only moves forward, so lines must be asked for in ascending order, and the model
    // needs at least one row. It keeps a reference, so the model must outlive it.
    explicit RowCursor(DocumentMapModel& model) : model_(model) {}
    // A row at its cap takes no other line: its line need not be measured.
    [[nodiscard]] DocumentMapRow& row_of(std::uint64_t line) {
        while (row_ + 1 < model_.rows.size() && model_.rows[row_].last_line < line) ++row_;
        return model_.rows[row_];
    }

private:
    DocumentMapModel& model_;
    std::size_t row_ = 0;
};

std::uint64_t count_line_feeds(const TextSource& text) {
    std::uint64_t count = 0;
    text.for_each_chunk([&](std::string_view chunk) {
        const char* at = chunk.data();
        const char* end = chunk.data() + chunk.size();
        while (at < end) {
            const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
            if (found == nullptr) break;
            ++count;
            at = static_cast<const char*>(found) + 1;
        }
    });
    return count;
}

}  // namespace

DocumentMapModel build_document_map_rows(std::uint64_t line_count) {
    // An empty document still has one line, which also keeps the divisions below away from zero.
    const std::uint64_t lines = std::max<std::uint64_t>(line_count, 1);
    const std::uint64_t rows = std::min(lines, document_map_row_limit);
    DocumentMapModel model;
    model.line_count = lines;
    model.rows.resize(static_cast<std::size_t>(rows));
    for (std::uint64_t k = 0; k < rows; ++k) {
        // Rows meet without gaps or overlaps: 10 lines over 4 rows give 0–1, 2–4, 5–6 and 7–9. As
        // there are never more rows than lines, no row is empty.
        model.rows[k].first_line = k * lines / rows;
        model.rows[k].last_line = (k + 1) * lines / rows - 1;
    }
    return model;
}

// Returns the width of this line, not of its row. The row can only grow here: shortening its
// widest line leaves the old width until the model is rebuilt.
std::uint64_t document_map_row_width(DocumentMapModel& model, std::uint64_t line, std::string_view text) {
    const LineMeasure measure = measure_line(text);
    widen_row(model, line, measure);
    return measure.width;
}

DocumentMapModel document_map_model(const TextSource& text) {
    // Without a rope the text is scanned once just for the count, because the row ranges must be
    // known before any line is measured.
    const std::uint64_t lines = text.rope() != nullptr ? text.line_count() : count_line_feeds(text) + 1;
    DocumentMapModel model = build_document_map_rows(lines);
    std::uint64_t line = 0;
    // The measured head of a line that runs across chunks.
    std::string carried;
    bool carrying = false;
    RowCursor rows(model);
    text.for_each_chunk([&](std::string_view chunk) {
        std::size_t pos = 0;
        while (pos < chunk.size()) {
            const void* found = std::memchr(chunk.data() + pos, '\n', chunk.size() - pos);
            const std::size_t end =
                found ? static_cast<std::size_t>(static_cast<const char*>(found) - chunk.data()) : chunk.size();
            const std::string_view piece = chunk.substr(pos, end - pos);
            // A line that lies within one chunk is measured in place; only lines crossing a chunk
            // boundary are copied.
            if (found != nullptr && !carrying) {
                DocumentMapRow& row = rows.row_of(line);
                if (row.width < document_map_max_columns) {
                    widen(row, measure_line(piece.substr(0, measured_prefix_bytes)));
                }
            } else {
                if (carried.size() < measured_prefix_bytes) {
                    // The copy stops at the measured prefix, so a huge line without breaks does
                    // not pile up in memory.
                    carried.append(piece.substr(0, measured_prefix_bytes - carried.size()));
                }
                carrying = true;
                if (found != nullptr) {
                    widen(rows.row_of(line), measure_line(carried));
                    carried.clear();
                    carrying = false;
                }
            }
            if (found == nullptr) break;
            ++line;
            pos = end + 1;
        }
    });
    // The last line has no line feed after it.
    widen(rows.row_of(line), measure_line(carried));
    // If the text ended in a line feed, the carried text was empty and measured as width 0, which
    // changed nothing.
    return model;
}

LineRange document_map_visible_lines(double top, double bottom, double line_height, const DocumentSyntaxState& folds,
                                     std::uint64_t line_count) {
    if (line_count == 0) return {0, 0};
    // A height of at least 1 keeps the divisions below finite.
    const double height = std::isfinite(line_height) ? std::max(line_height, 1.0) : 1.0;
    const double y0 = std::isfinite(top) ? std::max(top, 0.0) : 0.0;
    const double y1 = std::isfinite(bottom) ? std::max(bottom, y0) : y0;
    // Casting a double beyond the range of the target is undefined, and the cap keeps the value
    // within a 64-bit size_t.
    const auto visual = [&](double value) {
        // Past any real line count: document_line_for_visible_line caps it.
        return static_cast<std::size_t>(std::min(value, 1e15));
    };
    const auto count = static_cast<std::size_t>(line_count);
    return {folds.document_line_for_visible_line(visual(std::floor(y0 / height)), count),
            folds.document_line_for_visible_line(visual(std::ceil(y1 / height)), count)};
}

std::vector<MapRect> document_map_bars(const DocumentMapModel& model, double width, double height) {
    std::vector<MapRect> bars;
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(width > 0) || !(height > 0)) return bars;
    const double lines = static_cast<double>(std::max<std::uint64_t>(model.line_count, 1));
    const double columns = static_cast<double>(std::max<std::uint64_t>(model.max_columns, 1));
    const double usable = std::max(width - 8, 1.0);
    for (const DocumentMapRow& row : model.rows) {
        if (row.width == 0) continue;
        // Indentation is drawn at 70 per cent of its scale. For width 108, 100 columns, indent 20
        // and row width 50, usable is 100, x0 is 18 and the bar ends at 68.
        const double x0 = static_cast<double>(row.indent) / columns * usable * 0.7 + 4;
        // Cut at the right edge less the indentation, but never thinner than one unit.
        const double room = std::max(usable - (x0 - 4), 1.0);
        const double length = std::clamp(static_cast<double>(row.width) / columns * usable, 1.0, room);
        const double y0 = static_cast<double>(row.first_line) / lines * height;
        // The limits keep bars visible in long documents and thin in short ones: 10 lines over
        // height 400 would span 40 each, but are drawn 2.2 high.
        const double span = std::clamp(static_cast<double>(row.last_line + 1) / lines * height - y0, 0.7, 2.2);
        bars.push_back({x0, y0, x0 + length, std::min(y0 + span, height)});
    }
    return bars;
}

std::optional<MapRect> document_map_frame(const DocumentMapModel& model, LineRange visible, double width,
                                          double height) {
    if (!(width > 0) || !(height > 0)) return std::nullopt;
    const double lines = static_cast<double>(std::max<std::uint64_t>(model.line_count, 1));
    const std::uint64_t last = model.line_count == 0 ? 0 : model.line_count - 1;
    const std::uint64_t first = std::min<std::uint64_t>(last, visible.first);
    const std::uint64_t end = std::max<std::uint64_t>(visible.last, first);
    const double y0 = static_cast<double>(first) / lines * height;
    const double y1 = std::min(std::max(static_cast<double>(std::min(last, end) + 1) / lines * height, y0 + 8), height);
    return MapRect{0.5, y0, width - 0.5, y1};
}

std::uint64_t document_map_line_at(double y, double height, std::uint64_t line_count) {
    const std::uint64_t lines = std::max<std::uint64_t>(line_count, 1);
    if (!std::isfinite(y) || !std::isfinite(height) || !(height > 0)) return 0;
    const double share = std::min(1.0, std::max(0.0, y / height));
    const double line = std::floor(static_cast<double>(lines) * share);
    // A position at the very bottom gives a share of 1 and so the line count itself; the minimum
    // brings it back to the last line.
    return std::min(static_cast<std::uint64_t>(line), lines - 1);
}

std::string document_map_navigate_text(std::uint64_t line) { return fmt::format("Document map — line {}", line + 1); }

}  // namespace quillmark
