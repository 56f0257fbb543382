/*
 * Converts between a text with a selection and one string in which marker characters show where
 * the carets and region ends are. parse_selection_markup strips the markers and records plain-text
 * offsets, while print_selection_markup puts markers back at such offsets. The order of the two
 * end markers carries the direction of a region. The markup does not say which region is the main
 * one, so main_in_document_order gives that separately.
 */
#include "quillmark/editing/selection_markup.hpp"

#include <algorithm>
#include <optional>

namespace quillmark {

namespace {

// There is no escape for these three characters: the parser takes each one it meets as a marker,
// never as text.
constexpr std::string_view caret_marker = "\u2038";
constexpr std::string_view anchor_marker = "\u00ab";
constexpr std::string_view caret_end_marker = "\u00bb";

}  // namespace

// Offsets count bytes of the plain text, without markers: "a«bc»d" gives the text "abcd" and a
// region with its anchor at 1 and its caret at 3. Regions cannot nest, and a caret marker inside
// an open region is an error.
std::expected<MarkedText, std::string> parse_selection_markup(std::string_view marked) {
    MarkedText out;
    // The open marker of the region being read and where it stood in the plain text.
    std::optional<std::string_view> open;
    std::size_t open_at = 0;
    std::size_t i = 0;
    while (i < marked.size()) {
        const std::string_view rest = marked.substr(i);
        if (rest.starts_with(caret_marker)) {
            if (open) return std::unexpected("malformed selection markup");
            out.selection.regions.push_back({out.text.size(), out.text.size()});
            i += caret_marker.size();
        } else if (rest.starts_with(anchor_marker) || rest.starts_with(caret_end_marker)) {
            const std::string_view marker = rest.starts_with(anchor_marker) ? anchor_marker : caret_end_marker;
            if (!open) {
                open = marker;
                open_at = out.text.size();
            } else if (*open == marker) {
                return std::unexpected("malformed selection markup");
            } else {
                // « opens a forward region, » a backward one.
                if (*open == anchor_marker) {
                    out.selection.regions.push_back({open_at, out.text.size()});
                } else {
                    out.selection.regions.push_back({out.text.size(), open_at});
                }
                open.reset();
            }
            i += marker.size();
        } else {
            out.text += marked[i];
            ++i;
        }
    }
    if (open) return std::unexpected("malformed selection markup");
    // The last region in the string becomes the main one; 0 stands in when there are no regions.
    out.selection.main = out.selection.regions.empty() ? 0 : out.selection.regions.size() - 1;
    return out;
}

// Gives the rank of the main region when regions are sorted by lower end, or 0 when main is not a
// valid index.
std::size_t main_in_document_order(const Selection& selection) {
    const auto order = regions_by_lower_end(selection.regions);
    const auto found = std::find(order.begin(), order.end(), selection.main);
    return found == order.end() ? 0 : static_cast<std::size_t>(found - order.begin());
}

std::string print_selection_markup(std::string_view text, const Selection& selection) {
    struct Marker {
        std::size_t at;
        std::size_t region;  // document-order rank, so touching regions print one after another
        int side;            // 0 before the region's upper end, 1 at it
        std::string_view text;
    };
    std::vector<Marker> markers;
    const auto order = regions_by_lower_end(selection.regions);
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        const SelectionRegion& region = selection.regions[order[rank]];
        // A region that ends past the text is left out, which also keeps the substr calls below in
        // range.
        if (region.upper() > text.size()) continue;
        if (region.empty()) {
            markers.push_back({region.caret, rank, 0, caret_marker});
        } else if (region.backward()) {
            markers.push_back({region.caret, rank, 0, caret_end_marker});
            markers.push_back({region.anchor, rank, 1, anchor_marker});
        } else {
            markers.push_back({region.anchor, rank, 0, anchor_marker});
            markers.push_back({region.caret, rank, 1, caret_end_marker});
        }
    }
    // With regions 0 to 2 and 2 to 4 over "abcd", two markers share offset 2. The rank puts the
    // end of the first before the start of the second, giving "«ab»«cd»".
    std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) {
        if (a.at != b.at) return a.at < b.at;
        if (a.region != b.region) return a.region < b.region;
        return a.side < b.side;
    });
    std::string out;
    std::size_t at = 0;
    for (const Marker& marker : markers) {
        out.append(text.substr(at, marker.at - at));
        at = marker.at;
        out += marker.text;
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace quillmark
