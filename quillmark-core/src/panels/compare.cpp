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
    std::span<const std::string_view> lines;

    friend bool operator==(const LineBlock& a, const LineBlock& b) { return std::ranges::equal(a.lines, b.lines); }
};

struct LineBlockHash {
    std::size_t operator()(const LineBlock& block) const {
        std::size_t h = block.lines.size();
        for (const std::string_view line : block.lines)
            h ^= std::hash<std::string_view>{}(line) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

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
        differences[found->second.back()].kind = DifferenceKind::Moved;
        found->second.pop_back();
        d.kind = DifferenceKind::Moved;
    }
}

// How far a block deleted or inserted may slide: lines [start, end) of one side can move up by one
// when the line above equals their last line, and down by one when the line below equals their
// first, and the diff says the same; the block keeps at least one equal line between it and its
// neighbouring differences. A diff picks one of these places; a moved block's two halves may have
// been given places where their lines differ only by such a slide.
struct SlideRange {
    std::ptrdiff_t up = 0;
    std::ptrdiff_t down = 0;
};
constexpr std::size_t max_slide = 64;

// `floor` is the first line the block may take (one past the previous difference's end), `ceiling`
// one past the last (the next difference's start less one), on the block's side.
SlideRange slide_range(std::span<const std::string_view> lines, std::size_t start, std::size_t end, std::size_t floor,
                       std::size_t ceiling) {
    SlideRange range;
    for (std::size_t up = 1; up <= max_slide && start >= floor + up && lines[start - up] == lines[end - up]; ++up) {
        range.up = static_cast<std::ptrdiff_t>(up);
    }
    for (std::size_t down = 0;
         down < max_slide && end + down + 1 <= ceiling && lines[end + down] == lines[start + down]; ++down) {
        range.down = static_cast<std::ptrdiff_t>(down + 1);
    }
    return range;
}

std::size_t moved_by(std::size_t line, std::ptrdiff_t offset) {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(line) + offset);
}

// The side's bounds of difference `k` among `differences` (ordered, non-overlapping).
std::pair<std::size_t, std::size_t> slide_bounds(const std::vector<CompareDifference>& differences, std::size_t k,
                                                 bool left_side, std::size_t line_count) {
    const auto start_of = [&](const CompareDifference& d) { return left_side ? d.left_start : d.right_start; };
    const auto end_of = [&](const CompareDifference& d) { return left_side ? d.left_end : d.right_end; };
    const std::size_t floor = k > 0 ? end_of(differences[k - 1]) + 1 : 0;
    const std::size_t ceiling = k + 1 < differences.size() ? start_of(differences[k + 1]) - 1 : line_count;
    return {floor, ceiling};
}

// Pairs the deleted and inserted blocks left over whose lines become equal when one or both slide
// within their ranges, in the order of the exact pairing (an insertion with the last such deleted
// block), and moves both to the places where they are equal.
void mark_slid_moved_blocks(std::vector<CompareDifference>& differences, std::span<const std::string_view> left,
                            std::span<const std::string_view> right) {
    struct Window {
        std::size_t difference;
        std::ptrdiff_t offset;
    };
    std::unordered_map<LineBlock, std::vector<Window>, LineBlockHash> deleted;
    for (std::size_t k = 0; k < differences.size(); ++k) {
        const CompareDifference& d = differences[k];
        if (d.kind != DifferenceKind::Deleted) continue;
        const auto [floor, ceiling] = slide_bounds(differences, k, true, left.size());
        const SlideRange range = slide_range(left, d.left_start, d.left_end, floor, ceiling);
        if (range.up == 0 && range.down == 0) continue;
        for (std::ptrdiff_t offset = -range.up; offset <= range.down; ++offset) {
            const auto span = left.subspan(moved_by(d.left_start, offset), d.left_end - d.left_start);
            deleted[LineBlock{span}].push_back({k, offset});
        }
    }
    std::vector<bool> paired(differences.size(), false);
    const auto shift = [](CompareDifference& d, std::ptrdiff_t offset) {
        d.left_start = moved_by(d.left_start, offset);
        d.left_end = moved_by(d.left_end, offset);
        d.right_start = moved_by(d.right_start, offset);
        d.right_end = moved_by(d.right_end, offset);
    };
    for (std::size_t k = 0; k < differences.size(); ++k) {
        CompareDifference& inserted = differences[k];
        if (inserted.kind != DifferenceKind::Inserted) continue;
        const auto [floor, ceiling] = slide_bounds(differences, k, false, right.size());
        const SlideRange range = slide_range(right, inserted.right_start, inserted.right_end, floor, ceiling);
        std::optional<Window> chosen;
        std::ptrdiff_t inserted_offset = 0;
        for (std::ptrdiff_t offset = -range.up; offset <= range.down; ++offset) {
            const auto found = deleted.find(LineBlock{
                right.subspan(moved_by(inserted.right_start, offset), inserted.right_end - inserted.right_start)});
            if (found == deleted.end()) continue;
            for (const Window& window : found->second) {
                if (paired[window.difference] || differences[window.difference].kind != DifferenceKind::Deleted)
                    continue;
                // The deleted block must still have room to slide where its neighbours are now.
                const CompareDifference& d = differences[window.difference];
                const auto [left_floor, left_ceiling] = slide_bounds(differences, window.difference, true, left.size());
                if (static_cast<std::ptrdiff_t>(d.left_start) + window.offset <
                        static_cast<std::ptrdiff_t>(left_floor) ||
                    moved_by(d.left_end, window.offset) > left_ceiling) {
                    continue;
                }
                if (!chosen || window.difference > chosen->difference) {
                    chosen = window;
                    inserted_offset = offset;
                }
            }
        }
        if (!chosen) continue;
        paired[chosen->difference] = true;
        shift(differences[chosen->difference], chosen->offset);
        shift(inserted, inserted_offset);
        differences[chosen->difference].kind = DifferenceKind::Moved;
        inserted.kind = DifferenceKind::Moved;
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
            lf_at = lf == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(lf) - data);
            lf_ahead = true;
        }
        const void* cr = std::memchr(data + start, '\r', lf_at - start);
        if (cr != nullptr) {
            const auto cr_at = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
            line(text.substr(start, cr_at - start));
            start = cr_at + 1 < size && data[cr_at + 1] == '\n' ? cr_at + 2 : cr_at + 1;
        } else {
            line(text.substr(start, lf_at - start));
            start = lf_at + 1;
        }
    }
}

std::vector<std::string> split_compare_lines(std::string_view text) {
    std::vector<std::string> lines;
    for_each_compare_line(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::vector<std::string_view> split_compare_line_views(std::string_view text) {
    std::vector<std::string_view> lines;
    for_each_compare_line(text, [&](std::string_view line) { lines.push_back(line); });
    return lines;
}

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
        CompareDifference d{differences.size(), hunk.left_start, hunk.left_end,
                            hunk.right_start,   hunk.right_end,  DifferenceKind::Modified};
        if (hunk.left_start == hunk.left_end)
            d.kind = DifferenceKind::Inserted;
        else if (hunk.right_start == hunk.right_end)
            d.kind = DifferenceKind::Deleted;
        differences.push_back(d);
    }
    mark_moved_blocks(differences, left, right);
    mark_slid_moved_blocks(differences, left, right);
    return differences;
}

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

bool compare_model_is_stale(const DocumentManager& documents, const CompareModel& model) {
    const DocumentEntry* left = documents.find_document_entry(model.left_id);
    if (left == nullptr || left->text_revision != model.left_revision) return true;
    const DocumentEntry* right = documents.find_document_entry(model.right_id);
    return right == nullptr || right->text_revision != model.right_revision;
}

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
    if (model_text != current_destination_text)
        return std::unexpected(CompareApplyError{CompareApplyError::Kind::DestinationChanged});
    auto planned = plan_selected_changes(model, selected, direction);
    if (!planned) return std::unexpected(planned.error());
    std::stable_sort(planned->begin(), planned->end(),
                     [](const PlannedCompareChange& a, const PlannedCompareChange& b) {
                         return a.destination_start < b.destination_start;
                     });
    for (std::size_t k = 1; k < planned->size(); ++k) {
        if ((*planned)[k - 1].destination_end > (*planned)[k].destination_start)
            return std::unexpected(CompareApplyError{CompareApplyError::Kind::OverlappingChanges});
    }
    std::vector<std::string> lines = destination_lines(model, direction);
    for (auto it = planned->rbegin(); it != planned->rend(); ++it) {
        const auto first = lines.begin() + static_cast<std::ptrdiff_t>(it->destination_start);
        const auto last = lines.begin() + static_cast<std::ptrdiff_t>(it->destination_end);
        lines.insert(lines.erase(first, last), std::make_move_iterator(it->source_lines.begin()),
                     std::make_move_iterator(it->source_lines.end()));
    }
    std::string merged = join_compare_lines(lines);
    const bool keeps_final_break = !current_destination_text.empty() &&
                                   (current_destination_text.back() == '\n' || current_destination_text.back() == '\r');
    if (!merged.empty() && !keeps_final_break) merged.pop_back();
    return merged;
}

TextSpanReplacement changed_span(std::string_view old_text, std::string_view new_text) {
    const std::size_t shorter = std::min(old_text.size(), new_text.size());
    std::size_t prefix = 0;
    while (prefix < shorter && old_text[prefix] == new_text[prefix]) ++prefix;
    // Positions stay on character boundaries: never split a UTF-8 sequence both sides share.
    while (prefix > 0 && ((prefix < old_text.size() && is_utf8_continuation(old_text[prefix])) ||
                          (prefix < new_text.size() && is_utf8_continuation(new_text[prefix]))))
        --prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           old_text[old_text.size() - 1 - suffix] == new_text[new_text.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && is_utf8_continuation(old_text[old_text.size() - suffix])) --suffix;
    return {prefix, old_text.size() - prefix - suffix,
            std::string(new_text.substr(prefix, new_text.size() - prefix - suffix))};
}

std::size_t step_current_difference(std::size_t current, std::size_t count, StepDirection direction) {
    if (count == 0) return current;
    if (direction == StepDirection::forward) return (current + 1) % count;
    return current == 0 || current > count ? count - 1 : current - 1;
}

std::string difference_cell_text(std::span<const std::string> lines, std::size_t start, std::size_t end,
                                 CardTextLimits limits) {
    std::string out = fmt::format("{}\n", start + 1);
    end = std::min(end, lines.size());
    for (std::size_t i = start; i < end; ++i) {
        if (i > start) out += '\n';
        if (i - start == limits.max_lines) {
            out += "…";
            break;
        }
        const std::string& line = lines[i];
        if (line.size() <= limits.max_line_bytes) {
            out += line;
            continue;
        }
        std::size_t cut = limits.max_line_bytes;
        while (cut > 0 && is_utf8_continuation(line[cut])) --cut;
        out.append(line, 0, cut);
        out += "…";
    }
    return out;
}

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
