// The two views of the editor area: each view's tab order, pinned tabs and active tab, which view
// is active and whether (and how) the window is split. Plain operations on the value; they show
// and report nothing. Invariants: an id occurs at most once in a view's tabs; pinned tabs are the
// first tabs of their view; a view's active tab is one of its tabs; while not split the secondary
// view is empty and the primary view is active. Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmark/documents/document_names.hpp"

namespace quillmark {

enum class SplitPane : std::uint8_t { primary = 0, secondary = 1 };
enum class SplitOrientation : std::uint8_t { side_by_side = 0, stacked = 1 };

[[nodiscard]] constexpr SplitPane other_pane(SplitPane pane) {
    return pane == SplitPane::primary ? SplitPane::secondary : SplitPane::primary;
}

struct SplitView {
    std::optional<DocumentId> active;
    std::vector<DocumentId> tabs;
    std::vector<DocumentId> pinned;  // in pinning order

    friend bool operator==(const SplitView&, const SplitView&) = default;
};

struct SplitLayout {
    std::array<SplitView, 2> views;
    SplitPane active_view = SplitPane::primary;
    std::optional<SplitOrientation> orientation;  // none: not split

    [[nodiscard]] SplitView& view(SplitPane pane) { return views[static_cast<std::size_t>(pane)]; }
    [[nodiscard]] const SplitView& view(SplitPane pane) const { return views[static_cast<std::size_t>(pane)]; }
    [[nodiscard]] bool is_split() const { return orientation.has_value(); }

    friend bool operator==(const SplitLayout&, const SplitLayout&) = default;
};

// The index form kept in sessions and recovery snapshots: positions in the restored documents.
struct SavedSplitView {
    std::optional<std::size_t> active;
    std::vector<std::size_t> tabs;
    std::vector<std::size_t> pinned;

    friend bool operator==(const SavedSplitView&, const SavedSplitView&) = default;
};

struct SavedSplitLayout {
    std::array<SavedSplitView, 2> views;
    SplitPane active_pane = SplitPane::primary;
    std::optional<SplitOrientation> orientation;
    std::uint8_t divider_percent = 50;

    friend bool operator==(const SavedSplitLayout&, const SavedSplitLayout&) = default;
};

bool open_tab_in_view(SplitView& view, DocumentId id);
bool open_tab_in_active_view(SplitLayout& layout, DocumentId id);
[[nodiscard]] bool view_has_tab(const SplitLayout& layout, SplitPane pane, DocumentId id);
[[nodiscard]] int count_views_with_document(const SplitLayout& layout, DocumentId id);
[[nodiscard]] bool is_tab_pinned(const SplitLayout& layout, SplitPane pane, DocumentId id);

struct TabPosition {
    std::size_t index = 0;
    bool pinned = false;
    friend bool operator==(const TabPosition&, const TabPosition&) = default;
};
[[nodiscard]] std::optional<TabPosition> tab_position(const SplitLayout& layout, DocumentId id, SplitPane pane);

bool set_tab_pinned(SplitView& view, DocumentId id, bool pinned);

enum class Placement : std::uint8_t { before, after };
bool move_tab_relative(SplitLayout& layout, SplitPane pane, DocumentId moved, DocumentId target, Placement placement);

void insert_tab_at(SplitView& view, DocumentId id, std::size_t index, bool pinned);
bool remove_tab(SplitView& view, DocumentId id);
bool remove_tab_from_view(SplitLayout& layout, SplitPane pane, DocumentId id);
void remove_document_from_views(SplitLayout& layout, DocumentId id);
void settle_active_view(SplitLayout& layout);

// Replaces the whole layout from a saved one (or none: every document in the primary view in
// session order, `active` active), dropping indices past the restored documents and repeats.
void restore_split_layout(SplitLayout& layout, std::span<const DocumentId> ids,
                          const std::optional<SavedSplitLayout>& saved, std::optional<DocumentId> active);

[[nodiscard]] std::vector<std::size_t> view_tab_indices(const SplitView& view, std::span<const DocumentId> ids);
[[nodiscard]] std::optional<std::size_t> optional_document_index(std::optional<DocumentId> id,
                                                                 std::span<const DocumentId> ids);

// ---- Activation and navigation rules (the layout half of bringing a document to the front)

// The view in which a document is brought to the front: the active view when it shows it, else
// the other view of a split window when that shows it, else the active view after opening it
// there (the primary view when not split).
SplitPane place_document_for_activation(SplitLayout& layout, DocumentId id);

// Makes the document the pane's active tab and the pane the active view when the pane shows it
// (never the secondary pane of a window that is not split). True when the layout changed.
bool activate_in_pane(SplitLayout& layout, SplitPane pane, DocumentId id);

enum class TabNavigation : std::uint8_t { by_index = 0, first = 1, last = 2, next = 3, previous = 4 };

// The tab a navigation chooses in the pane, or none (no tabs, or an index past the end).
[[nodiscard]] std::optional<DocumentId> navigation_target(const SplitLayout& layout, SplitPane pane, TabNavigation kind,
                                                          std::size_t index);

}  // namespace quillmark
