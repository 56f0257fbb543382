/*
 * Picks the outermost selection region in the wanted direction, asks the planner for a position on
 * the neighbouring line and gives it to Scintilla as a new caret. The regions are read once up
 * front, and their indexes serve again to choose the main one. A failed plan leaves the selection
 * as it was and shows the reason.
 */
#include "editing/caret_commands.hpp"

#include <algorithm>
#include <vector>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_outcome.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

struct Region {
    long start = 0;
    long end = 0;
    long caret = 0;
};

// Regions stay in Scintilla's own index order, which need not be text order; sorting them here
// would break the index used for the main selection.
std::vector<Region> regions_of(QsciScintilla& view) {
    std::vector<Region> regions;
    const long count = view.SendScintilla(Sci::SCI_GETSELECTIONS);
    for (long i = 0; i < count; ++i) {
        const auto n = static_cast<unsigned long>(i);
        regions.push_back({view.SendScintilla(Sci::SCI_GETSELECTIONNSTART, n),
                           view.SendScintilla(Sci::SCI_GETSELECTIONNEND, n),
                           view.SendScintilla(Sci::SCI_GETSELECTIONNCARET, n)});
    }
    return regions;
}

}  // namespace

void add_caret_above_below(EditorAccess editor, CaretDirection direction) {
    const auto active =
        editor_for_selection_edit(editor, "Multi-caret editing requires insert mode", EditAccess::selection_only);
    if (!active) return;
    QsciScintilla& view = *active->view;
    const std::vector<Region> regions = regions_of(view);
    const auto by_start = [](const Region& a, const Region& b) { return a.start < b.start; };
    // The start decides which region is outermost, yet the step begins at its caret, which may be
    // the other end. Scintilla keeps at least one selection, so there is an element to
    // dereference.
    const Region& from = direction == CaretDirection::above ? *std::ranges::min_element(regions, by_start)
                                                            : *std::ranges::max_element(regions, by_start);
    const auto target =
        plan_added_caret(TextSource(active->buffer->rope()), static_cast<std::size_t>(from.caret), direction);
    if (!target) {
        set_status_text(editor.documents.cells, std::string(target.error()));
        return;
    }
    const auto caret = static_cast<long>(*target);
    // A caret inside an existing region merges with it: that region becomes the latest added.
    const auto inside =
        std::ranges::find_if(regions, [caret](const Region& r) { return r.start <= caret && caret <= r.end; });
    std::size_t count = regions.size();
    if (inside != regions.end()) {
        // With one region from 5 to 30 and its caret at 30, a target of 18 lies inside: that
        // region becomes main and the count stays 1.
        view.SendScintilla(Sci::SCI_SETMAINSELECTION, static_cast<unsigned long>(inside - regions.begin()));
    } else {
        // Caret and anchor are equal, which makes the new region empty.
        view.SendScintilla(Sci::SCI_ADDSELECTION, static_cast<unsigned long>(caret), caret);
        ++count;
    }
    editor.documents.cells.editor_state_trigger.update([](std::uint64_t& value) { ++value; });
    set_status_text(editor.documents.cells, added_caret_status_text(count));
    refocus_active_editor(editor);
}

}  // namespace quillmark::app
