/*
 * Plans the replacement of each selected region by the same pasted text, and turns CR line ends
 * into LF. plan_paste_special checks counts, sizes and offsets first, then walks the regions in
 * text order to fill in the edits and the resulting selection. The edits use offsets in the old
 * text, the returned selection those in the new one.
 */
#include "quillmark/editing/paste_special.hpp"

#include <limits>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

bool on_boundary(const TextSource& text, std::size_t offset) {
    // The end test comes first because there is no byte to read at text.size().
    return offset == text.size() || !is_utf8_continuation(text.byte_at(offset));
}

}  // namespace

std::string clipboard_text_with_lf(std::string_view text, bool& converted) {
    converted = false;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
            continue;
        }
        converted = true;
        out.push_back('\n');
        // A CR takes a directly following LF with it, so "a\r\nb\rc" becomes "a\nb\nc".
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

bool check_clipboard_range(const TextSource& text, std::size_t low, std::size_t high) {
    return low <= high && high <= text.size() && on_boundary(text, low) && on_boundary(text, high);
}

std::expected<EditOutcome, ClipboardErrorKind> plan_paste_special(const TextSource& text, const Selection& selection,
                                                                  const std::string& pasted) {
    const auto& regions = selection.regions;
    if (regions.empty()) return std::unexpected(ClipboardErrorKind::no_continuous_region);
    if (regions.size() > paste_special_region_limit) return std::unexpected(ClipboardErrorKind::too_many_selections);
    // The division tests for overflow before the product is formed, and the empty check ahead of
    // it avoids dividing by zero.
    if (!pasted.empty() && (regions.size() > std::numeric_limits<std::size_t>::max() / pasted.size() ||
                            regions.size() * pasted.size() > clipboard_payload_cap))
        return std::unexpected(ClipboardErrorKind::expanded_edit_too_large);
    for (const SelectionRegion& region : regions)
        if (!check_clipboard_range(text, region.lower(), region.upper()))
            return std::unexpected(ClipboardErrorKind::selection_outside_document);
    // The running offset walks the regions in text order, whatever order the view keeps them in.
    const std::vector<std::size_t> order = regions_by_lower_end(regions);
    // Touching regions pass, but overlapping ones would make the shift below count replaced bytes
    // twice.
    for (std::size_t i = 1; i < order.size(); ++i)
        if (regions[order[i]].lower() < regions[order[i - 1]].upper())
            return std::unexpected(ClipboardErrorKind::selection_outside_document);
    EditOutcome outcome;
    // Results are stored at each region's own index, so the main index carries over unchanged.
    outcome.selection.main = selection.main;
    outcome.selection.regions.resize(regions.size());
    std::ptrdiff_t shift = 0;
    for (const std::size_t index : order) {
        const SelectionRegion& region = regions[index];
        const std::size_t low = region.lower(), high = region.upper();
        outcome.edits.push_back({low, high, pasted});
        // Pasting 2 bytes over {0,5} and at a caret at 8 gives a shift of 2 - 5 = -3 after the
        // first region, so the second paste spans 5 to 7.
        const std::size_t start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(low) + shift);
        const std::size_t end = start + pasted.size();
        if (region.empty())
            outcome.selection.regions[index] = {end, end};
        else if (region.backward())
            outcome.selection.regions[index] = {end, start};
        else
            outcome.selection.regions[index] = {start, end};
        shift += static_cast<std::ptrdiff_t>(pasted.size()) - static_cast<std::ptrdiff_t>(high - low);
    }
    return outcome;
}

}  // namespace quillmark
