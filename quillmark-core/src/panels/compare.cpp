/*
 * Compares two texts line by line and copies chosen differences from one side to the other. Text
 * is split into lines without terminators and diffed into half-open line ranges, after which equal
 * deleted and inserted blocks are relabelled as moves. A model keeps the texts, lines and
 * differences together, and the differences are indices into its lines, so a merge first checks
 * that the destination text is still the one compared. Other functions step through the
 * differences, render them as text, and reduce an edit to the smallest span that changed.
 */
#include "quillmark/panels/compare.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "quillmark/base/utf8.hpp"
#include "quillmark/panels/line_diff.hpp"

namespace quillmark {

namespace {

// A block of lines as a moved-block key: compared as an exact sequence, hashed once on lookup.
struct LineBlock {
    // Borrowed twice over: the span points to the caller's views and those to the text, so a block
    // must not outlive either.
    std::span<const std::string_view> lines;

    friend bool operator==(const LineBlock& a, const LineBlock& b) { return std::ranges::equal(a.lines, b.lines); }
};

// Built from the line count and the contents of the lines in order, never from addresses, so a
// block from the left and an equal one from the right get the same hash.
struct LineBlockHash {
    std::size_t operator()(const LineBlock& block) const {
        std::size_t h = block.lines.size();
        for (const std::string_view line : block.lines)
            h ^= std::hash<std::string_view>{}(line) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

// Pairs an inserted block with a deleted one made of exactly the same lines and marks both as
// Moved. Blocks match whole or not at all, so lines moved out of a larger deletion stay Deleted
// and Inserted. Modified differences take no part. Pairing is one to one: with two equal deletions
// and one insertion, one deletion stays Deleted.
void mark_moved_blocks(std::vector<CompareDifference>& differences, std::span<const std::string_view> left,
                       std::span<const std::string_view> right) {
    std::unordered_map<LineBlock, std::vector<std::size_t>, LineBlockHash> deleted;
    for (std::size_t k = 0; k < differences.size(); ++k) {
        const CompareDifference& d = differences[k];
        if (d.kind == DifferenceKind::Deleted)
            deleted[LineBlock{left.subspan(d.left_start, d.left_end - d.left_start)}].push_back(k);
    }
    if (deleted.empty()) return;
    for (CompareDifference& d : differences) {
        if (d.kind != DifferenceKind::Inserted) continue;
        const auto found = deleted.find(LineBlock{right.subspan(d.right_start, d.right_end - d.right_start)});
        if (found == deleted.end() || found->second.empty()) continue;
        // Takes the last of several equal deletions, then drops it from the list so that it cannot
        // be paired again.
        differences[found->second.back()].kind = DifferenceKind::Moved;
        found->second.pop_back();
        d.kind = DifferenceKind::Moved;
    }
}

const std::vector<std::string>& destination_lines(const CompareModel& model, CompareCopyDirection direction) {
    return direction == CompareCopyDirection::to_right ? model.right_lines : model.left_lines;
}

}  // namespace

std::string_view difference_kind_text(DifferenceKind kind) {
    switch (kind) {
        case DifferenceKind::Inserted:
            return "Inserted";
        case DifferenceKind::Deleted:
            return "Deleted";
        case DifferenceKind::Modified:
            return "Modified";
        case DifferenceKind::Moved:
            return "Moved";
    }
    return "Modified";
}

std::string CompareApplyError::message() const {
    switch (kind) {
        case Kind::ChangeUnavailable:
            return fmt::format("change index {} is unavailable", index);
        case Kind::DestinationChanged:
            return "the destination document changed after comparison";
        case Kind::OverlappingChanges:
            return "overlapping changes cannot be applied together";
    }
    return {};
}

// Calls `line` with each line's bytes, terminators left out.
template <class F>
void for_each_compare_line(std::string_view text, F&& line) {
    // LF, CRLF and a lone CR each end a line, and a terminator at the very end adds no empty line:
    // "a\r\nb\n" gives a and b, "a\n\n" gives a and one empty line, and empty text gives none.
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t start = 0;
    // Each line's end is the first LF or CR after its start; both are found a word at a time. The
    // next LF is looked for again only once a line has passed it, so lone CRs cost no rescans.
    std::size_t lf_at = 0;
    bool lf_ahead = false;
    while (start < size) {
        if (!lf_ahead || lf_at < start) {
            const void* lf = std::memchr(data + start, '\n', size - start);
            // With no LF left, the end of the text stands in for it, so the CR search covers the
            // rest and the last line ends there.
            lf_at = lf == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(lf) - data);
            lf_ahead = true;
        }
        const void* cr = std::memchr(data + start, '\r', lf_at - start);
        if (cr != nullptr) {
            const auto cr_at = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
            line(text.substr(start, cr_at - start));
            // A CRLF pair is stepped over as one terminator: in "a\r\nb" the CR is at 1 and the
            // next line starts at 3. Otherwise the LF would add an empty line.
            start = cr_at + 1 < size && data[cr_at + 1] == '\n' ? cr_at + 2 : cr_at + 1;
        } else {
            line(text.substr(start, lf_at - start));
            // This becomes size + 1 when the last line has no terminator, which still ends the
            // loop.
            start = lf_at + 1;
        }
    }
}

std::vector<std::string> split_compare_lines(std::string_view text) {
    std::vector<std::string> lines;
    for_each_compare_line(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// The views point into text, so its storage must stay alive and unchanged for as long as they are
// used.
std::vector<std::string_view> split_compare_line_views(std::string_view text) {
    std::vector<std::string_view> lines;
    for_each_compare_line(text, [&](std::string_view line) { lines.push_back(line); });
    return lines;
}

// Puts an LF after each line, the last one included. The original terminators are not known here,
// so lines split at CRLF come back joined with LF.
std::string join_compare_lines(std::span<const std::string> lines) {
    std::size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 1;
    std::string out;
    out.reserve(size);
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

std::vector<CompareDifference> compare_line_lists(std::span<const std::string> left,
                                                  std::span<const std::string> right) {
    // The views borrow the caller's strings for this call only; the differences returned hold line
    // numbers and no text.
    const std::vector<std::string_view> left_views(left.begin(), left.end());
    const std::vector<std::string_view> right_views(right.begin(), right.end());
    return compare_line_views(left_views, right_views);
}

std::vector<CompareDifference> compare_line_views(std::span<const std::string_view> left,
                                                  std::span<const std::string_view> right) {
    // Lines compare without their terminators, as the normalised texts' lines would: other
    // line ends or a missing final line break change nothing.
    std::vector<CompareDifference> differences;
    for (const LineDiffHunk& hunk : patience_line_diff(left, right)) {
        // The first field is the difference's own position in the list, the number that callers
        // later pass back to select it.
        CompareDifference d{differences.size(), hunk.left_start, hunk.left_end,
                            hunk.right_start,   hunk.right_end,  DifferenceKind::Modified};
        // A range that is empty on one side marks a pure insertion or deletion; a hunk with lines
        // on both sides stays Modified.
        if (hunk.left_start == hunk.left_end)
            d.kind = DifferenceKind::Inserted;
        else if (hunk.right_start == hunk.right_end)
            d.kind = DifferenceKind::Deleted;
        differences.push_back(d);
    }
    // Needs the finished list, because a block may turn up as inserted before the place where it
    // was deleted.
    mark_moved_blocks(differences, left, right);
    return differences;
}

// Yields nothing if either document is missing. The revisions are read together with the text, so
// compare_model_is_stale can later tell whether the documents have moved on.
std::optional<CompareSnapshot> snapshot_compare_documents(const DocumentManager& documents, DocumentId left_id,
                                                          DocumentId right_id) {
    const std::optional<std::size_t> left_position = documents.document_index(left_id);
    if (!left_position) return std::nullopt;
    const std::optional<std::size_t> right_position = documents.document_index(right_id);
    if (!right_position) return std::nullopt;
    const DocumentEntry& left = documents.documents()[*left_position];
    const DocumentEntry& right = documents.documents()[*right_position];
    return CompareSnapshot{
        document_display_name(left.remote_origin, left.path, left.untitled, *left_position + 1),
        document_display_name(right.remote_origin, right.path, right.untitled, *right_position + 1),
        left.text,
        right.text,
        left_id,
        right_id,
        left.text_revision,
        right.text_revision,
    };
}

CompareModel compare_texts(std::string left_name, std::string right_name, std::string left_text,
                           std::string right_text) {
    CompareModel model;
    model.left_name = std::move(left_name);
    model.right_name = std::move(right_name);
    model.left_text = std::move(left_text);
    model.right_text = std::move(right_text);
    // Split from the model's own copy, since the parameters have been moved from by now. Document
    // ids and revisions are not set here; compare_snapshots adds them.
    model.left_lines = split_compare_lines(model.left_text);
    model.right_lines = split_compare_lines(model.right_text);
    model.differences = compare_line_lists(model.left_lines, model.right_lines);
    return model;
}

CompareModel compare_snapshots(const CompareSnapshot& snapshot) {
    CompareModel model = compare_texts(snapshot.left_name, snapshot.right_name, snapshot.left_text.to_string(),
                                       snapshot.right_text.to_string());
    model.left_id = snapshot.left_id;
    model.right_id = snapshot.right_id;
    model.left_revision = snapshot.left_revision;
    model.right_revision = snapshot.right_revision;
    return model;
}

std::optional<CompareModel> build_compare_model(const DocumentManager& documents, DocumentId left_id,
                                                DocumentId right_id) {
    const std::optional<CompareSnapshot> snapshot = snapshot_compare_documents(documents, left_id, right_id);
    if (!snapshot) return std::nullopt;
    return compare_snapshots(*snapshot);
}

// Goes by revision numbers and does not compare text. A document that can no longer be found makes
// the model stale as well.
bool compare_model_is_stale(const DocumentManager& documents, const CompareModel& model) {
    const DocumentEntry* left = documents.find_document_entry(model.left_id);
    if (left == nullptr || left->text_revision != model.left_revision) return true;
    const DocumentEntry* right = documents.find_document_entry(model.right_id);
    return right == nullptr || right->text_revision != model.right_revision;
}

// Turns the selected differences into destination ranges, each with its own copy of the lines to
// put there. Copying a deletion to the right gives an empty destination range, so lines are only
// inserted; copying it to the left gives no source lines for an insertion's range and so on in
// reverse. A single index out of range fails the whole plan.
std::expected<std::vector<PlannedCompareChange>, CompareApplyError> plan_selected_changes(
    const CompareModel& model, std::span<const std::size_t> selected, CompareCopyDirection direction) {
    std::vector<PlannedCompareChange> planned;
    planned.reserve(selected.size());
    const bool to_right = direction == CompareCopyDirection::to_right;
    const std::vector<std::string>& source = to_right ? model.left_lines : model.right_lines;
    for (const std::size_t index : selected) {
        if (index >= model.differences.size())
            return std::unexpected(CompareApplyError{CompareApplyError::Kind::ChangeUnavailable, index});
        const CompareDifference& d = model.differences[index];
        const std::size_t source_start = to_right ? d.left_start : d.right_start;
        const std::size_t source_end = to_right ? d.left_end : d.right_end;
        planned.push_back({to_right ? d.right_start : d.left_start, to_right ? d.right_end : d.left_end,
                           std::vector<std::string>(source.begin() + static_cast<std::ptrdiff_t>(source_start),
                                                    source.begin() + static_cast<std::ptrdiff_t>(source_end))});
    }
    return planned;
}

std::expected<std::string, CompareApplyError> merge_selected_changes(const CompareModel& model,
                                                                     std::span<const std::size_t> selected,
                                                                     CompareCopyDirection direction,
                                                                     std::string_view current_destination_text) {
    const std::string& model_text = direction == CompareCopyDirection::to_right ? model.right_text : model.left_text;
    // The line numbers in the model refer to the text it was built from; applied to any other
    // text, they would replace the wrong lines.
    if (model_text != current_destination_text)
        return std::unexpected(CompareApplyError{CompareApplyError::Kind::DestinationChanged});
    auto planned = plan_selected_changes(model, selected, direction);
    if (!planned) return std::unexpected(planned.error());
    // The overlap test below looks at neighbours only, so it needs the changes in order. The
    // stable sort keeps the order of selection for changes that start at the same line.
    std::stable_sort(planned->begin(), planned->end(),
                     [](const PlannedCompareChange& a, const PlannedCompareChange& b) {
                         return a.destination_start < b.destination_start;
                     });
    for (std::size_t k = 1; k < planned->size(); ++k) {
        // Ranges are half-open, so 2-4 followed by 4-6 passes, while 2-5 followed by 4-6 is
        // refused.
        if ((*planned)[k - 1].destination_end > (*planned)[k].destination_start)
            return std::unexpected(CompareApplyError{CompareApplyError::Kind::OverlappingChanges});
    }
    std::vector<std::string> lines = destination_lines(model, direction);
    for (auto it = planned->rbegin(); it != planned->rend(); ++it) {
        const auto first = lines.begin() + static_cast<std::ptrdiff_t>(it->destination_start);
        const auto last = lines.begin() + static_cast<std::ptrdiff_t>(it->destination_end);
        // The erase returns the place where the removed lines stood, and the new ones go in there;
        // first and last are no longer valid by then.
        lines.insert(lines.erase(first, last), std::make_move_iterator(it->source_lines.begin()),
                     std::make_move_iterator(it->source_lines.end()));
    }
    std::string merged = join_compare_lines(lines);
    const bool keeps_final_break = !current_destination_text.empty() &&
                                   (current_destination_text.back() == '\n' || current_destination_text.back() == '\r');
    // Joining ended the last line with an LF, which is taken off again if the destination had no
    // final line break. An empty destination counts as having none.
    if (!merged.empty() && !keeps_final_break) merged.pop_back();
    return merged;
}

// Finds the one span that turns old_text into new_text, by cutting off what both share at the
// start and at the end. For "abcd" and "abXd" the prefix is 2 and the suffix 1, so one byte at 2
// is replaced by "X". é and è share their first byte, so the prefix steps back and the whole
// character is replaced. Equal texts give an empty replacement at the end.
TextSpanReplacement changed_span(std::string_view old_text, std::string_view new_text) {
    const std::size_t shorter = std::min(old_text.size(), new_text.size());
    std::size_t prefix = 0;
    while (prefix < shorter && old_text[prefix] == new_text[prefix]) ++prefix;
    // Positions stay on character boundaries: never split a UTF-8 sequence both sides share.
    while (prefix > 0 && ((prefix < old_text.size() && is_utf8_continuation(old_text[prefix])) ||
                          (prefix < new_text.size() && is_utf8_continuation(new_text[prefix]))))
        --prefix;
    std::size_t suffix = 0;
    // Limited to what the prefix left over, so the two cannot overlap: for "aa" and "aaa" the
    // prefix takes 2, the suffix 0, and one "a" is inserted at 2.
    while (suffix < shorter - prefix &&
           old_text[old_text.size() - 1 - suffix] == new_text[new_text.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && is_utf8_continuation(old_text[old_text.size() - suffix])) --suffix;
    return {prefix, old_text.size() - prefix - suffix,
            std::string(new_text.substr(prefix, new_text.size() - prefix - suffix))};
}

// Wraps at both ends: with three differences, forward from 2 gives 0 and backward from 0 gives 2.
// With none, current comes back as it was, which also avoids a remainder by zero.
std::size_t step_current_difference(std::size_t current, std::size_t count, StepDirection direction) {
    if (count == 0) return current;
    if (direction == StepDirection::forward) return (current + 1) % count;
    // A position beyond the list, as may be left over from a longer one, goes to the last
    // difference.
    return current == 0 || current > count ? count - 1 : current - 1;
}

// Begins with the 1-based number of the first line on a line of its own, then gives the lines,
// shortened to the limits. An empty range leaves just the number.
std::string difference_cell_text(std::span<const std::string> lines, std::size_t start, std::size_t end,
                                 CardTextLimits limits) {
    std::string out = fmt::format("{}\n", start + 1);
    end = std::min(end, lines.size());
    for (std::size_t i = start; i < end; ++i) {
        if (i > start) out += '\n';
        // Tested after the line break is added, so the ellipsis gets its own line: with a limit of
        // 2, two lines are followed by "…".
        if (i - start == limits.max_lines) {
            out += "…";
            break;
        }
        const std::string& line = lines[i];
        if (line.size() <= limits.max_line_bytes) {
            out += line;
            continue;
        }
        // The line is longer than the limit, so line[cut] can be read. Stepping back over
        // continuation bytes drops a character that straddles the limit whole.
        std::size_t cut = limits.max_line_bytes;
        while (cut > 0 && is_utf8_continuation(line[cut])) --cut;
        out.append(line, 0, cut);
        out += "…";
    }
    return out;
}

// Writes the differences in the style of a unified diff, without context lines and with the kind
// at the end of each header. Line numbers are 1-based, so an insertion before the fourth left line
// reads "-4,0". A moved block appears twice, as removed lines where it was and as added lines
// where it went.
std::string unified_compare_text(const CompareModel& model) {
    std::string out = fmt::format("--- {}\n+++ {}\n", model.left_name, model.right_name);
    for (const CompareDifference& d : model.differences) {
        const std::size_t left_count = d.left_end > d.left_start ? d.left_end - d.left_start : 0;
        const std::size_t right_count = d.right_end > d.right_start ? d.right_end - d.right_start : 0;
        fmt::format_to(std::back_inserter(out), "@@ -{},{} +{},{} @@ {}\n", d.left_start + 1, left_count,
                       d.right_start + 1, right_count, difference_kind_text(d.kind));
        for (std::size_t i = d.left_start; i < d.left_end; ++i)
            fmt::format_to(std::back_inserter(out), "-{}\n", model.left_lines[i]);
        for (std::size_t i = d.right_start; i < d.right_end; ++i)
            fmt::format_to(std::back_inserter(out), "+{}\n", model.right_lines[i]);
    }
    return out;
}

}  // namespace quillmark
