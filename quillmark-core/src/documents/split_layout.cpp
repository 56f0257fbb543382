/*
 * Keeps the tab lists of two panes, and the active tab of each, consistent while tabs are opened,
 * moved, pinned, removed and restored. Pinned tabs stand before the unpinned ones in a view, so
 * the size of the pinned list is also the index of the first unpinned tab; the editing functions
 * rely on this. A removal made through the layout is followed by settle_active_view, which moves
 * the focus away from a pane left without an active tab. Saved layouts hold positions in a
 * document list instead of ids, and restore_split_layout repairs and translates them.
 */
#include "quillmark/documents/split_layout.hpp"

#include <algorithm>

#include "quillmark/documents/pane_variant.hpp"

namespace quillmark {

namespace {

template <class T>
std::optional<std::size_t> index_of(const std::vector<T>& list, const T& value) {
    const auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) return std::nullopt;
    return static_cast<std::size_t>(it - list.begin());
}

template <class T>
bool contains(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void insert_at(std::vector<DocumentId>& list, std::size_t index, DocumentId id) {
    // An index past the end is cut to the list size, so the id is appended.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), id);
}

// Keeps the indices below n, each once, in their order.
std::vector<std::size_t> clean_indices(const std::vector<std::size_t>& indices, std::size_t n) {
    std::vector<std::size_t> out;
    for (const std::size_t index : indices) {
        if (index < n && !contains(out, index)) out.push_back(index);
    }
    return out;
}

}  // namespace

bool open_tab_in_view(SplitView& view, DocumentId id) {
    const bool appended = !contains(view.tabs, id);
    // A new tab goes to the end, behind the pinned ones, and starts unpinned.
    if (appended) view.tabs.push_back(id);
    view.active = id;
    return appended;
}

bool open_tab_in_active_view(SplitLayout& layout, DocumentId id) {
    // Without a split the primary pane is used, whatever active_view says.
    return open_tab_in_view(layout.view(layout.is_split() ? layout.active_view : SplitPane::primary), id);
}

bool view_has_tab(const SplitLayout& layout, SplitPane pane, DocumentId id) {
    return contains(layout.view(pane).tabs, id);
}

int count_views_with_document(const SplitLayout& layout, DocumentId id) {
    return static_cast<int>(view_has_tab(layout, SplitPane::primary, id)) +
           static_cast<int>(view_has_tab(layout, SplitPane::secondary, id));
}

bool is_tab_pinned(const SplitLayout& layout, SplitPane pane, DocumentId id) {
    return contains(layout.view(pane).pinned, id);
}

std::optional<TabPosition> tab_position(const SplitLayout& layout, DocumentId id, SplitPane pane) {
    const auto index = index_of(layout.view(pane).tabs, id);
    if (!index) return std::nullopt;
    return TabPosition{*index, is_tab_pinned(layout, pane, id)};
}

bool set_tab_pinned(SplitView& view, DocumentId id, bool pinned) {
    const auto index = index_of(view.tabs, id);
    // An unknown tab, or one already in the wanted state, is left alone and reported as unchanged.
    if (!index || contains(view.pinned, id) == pinned) return false;
    view.tabs.erase(view.tabs.begin() + static_cast<std::ptrdiff_t>(*index));
    if (pinned) {
        // The insertion comes before the push_back, while the size still names the slot after the
        // last pinned tab. Pinning d in [a, b, c, d] with a and b pinned gives [a, b, d, c].
        insert_at(view.tabs, view.pinned.size(), id);
        view.pinned.push_back(id);
    } else {
        // The id leaves the pinned list first, so the smaller size puts it at the front of the
        // unpinned tabs. Unpinning a in [a, b, c, d] with a and b pinned gives [b, a, c, d].
        std::erase(view.pinned, id);
        insert_at(view.tabs, view.pinned.size(), id);
    }
    return true;
}

bool move_tab_relative(SplitLayout& layout, SplitPane pane, DocumentId moved, DocumentId target, Placement placement) {
    if (moved == target) return false;
    SplitView& view = layout.view(pane);
    const auto i = index_of(view.tabs, moved);
    const auto j = index_of(view.tabs, target);
    if (!i || !j) return false;
    // Moving across the border between pinned and unpinned tabs is refused, as it would mix the
    // two groups.
    if (contains(view.pinned, moved) != contains(view.pinned, target)) return false;
    const bool after = placement == Placement::after;
    // The tab already stands on the requested side of the target, so nothing would change.
    if ((after && *i == *j + 1) || (!after && *j == *i + 1)) return false;
    view.tabs.erase(view.tabs.begin() + static_cast<std::ptrdiff_t>(*i));
    // The erase may have shifted the target, so its index is looked up again. Moving a after c in
    // [a, b, c] leaves [b, c], finds c at 1 and inserts at 2, giving [b, c, a].
    const std::size_t k = *index_of(view.tabs, target);
    insert_at(view.tabs, after ? k + 1 : k, moved);
    return true;
}

void insert_tab_at(SplitView& view, DocumentId id, std::size_t index, bool pinned) {
    // Removing the id first prevents a duplicate, and it means that index counts positions in the
    // list without this tab. If the tab was active, a neighbour has become active by now, and the
    // insertion does not change that back.
    remove_tab(view, id);
    if (pinned) {
        const std::size_t p = std::min(index, view.pinned.size());
        insert_at(view.tabs, p, id);
        insert_at(view.pinned, p, id);
    } else {
        // The lower bound keeps unpinned tabs behind the pinned ones. std::clamp needs it to be no
        // larger than the upper bound, which holds while each pinned id is also in tabs.
        insert_at(view.tabs, std::clamp(index, view.pinned.size(), view.tabs.size()), id);
    }
}

bool remove_tab(SplitView& view, DocumentId id) {
    const auto index = index_of(view.tabs, id);
    if (!index) return false;
    view.tabs.erase(view.tabs.begin() + static_cast<std::ptrdiff_t>(*index));
    std::erase(view.pinned, id);
    if (view.active == id) {
        if (view.tabs.empty())
            view.active.reset();
        else
            view.active = view.tabs[std::min(*index, view.tabs.size() - 1)];
    }
    return true;
}

bool remove_tab_from_view(SplitLayout& layout, SplitPane pane, DocumentId id) {
    const bool removed = remove_tab(layout.view(pane), id);
    if (removed) settle_active_view(layout);
    return removed;
}

void remove_document_from_views(SplitLayout& layout, DocumentId id) {
    remove_tab(layout.view(SplitPane::primary), id);
    remove_tab(layout.view(SplitPane::secondary), id);
    // Settling waits until both views have lost the document, so the focus cannot move to a tab
    // that is about to go.
    settle_active_view(layout);
}

void settle_active_view(SplitLayout& layout) {
    const SplitPane other = other_pane(layout.active_view);
    // The focus moves only if the other pane has a tab to offer; otherwise active_view stays as it
    // is.
    if (!layout.view(layout.active_view).active && layout.is_split() && layout.view(other).active) {
        layout.active_view = other;
    }
}

void restore_split_layout(SplitLayout& layout, std::span<const DocumentId> ids,
                          const std::optional<SavedSplitLayout>& saved, std::optional<DocumentId> active) {
    const std::size_t n = ids.size();
    SavedSplitLayout work;
    if (saved) {
        work = *saved;
    } else {
        for (std::size_t i = 0; i < n; ++i) work.views[0].tabs.push_back(i);
        work.views[0].active = optional_document_index(active, ids);
    }
    for (auto& view : work.views) {
        // Saved indices may be repeated or lie beyond the current list. Dropping them here is what
        // permits the unchecked ids[index] further down.
        view.tabs = clean_indices(view.tabs, n);
        view.pinned = clean_indices(view.pinned, n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        // A document named in neither view goes to the primary one, so each of the ids ends up
        // with a tab.
        if (!contains(work.views[0].tabs, i) && !contains(work.views[1].tabs, i)) work.views[0].tabs.push_back(i);
    }
    // Without an orientation there is one pane, so the secondary tabs are merged into the primary,
    // skipping those already there.
    if (!work.orientation) {
        for (const std::size_t index : work.views[1].tabs) {
            if (!contains(work.views[0].tabs, index)) work.views[0].tabs.push_back(index);
        }
        work.views[1].tabs.clear();
        work.active_pane = SplitPane::primary;
    }
    SplitLayout restored;
    for (std::size_t v = 0; v < 2; ++v) {
        SavedSplitView& view = work.views[v];
        std::erase_if(view.pinned, [&](std::size_t index) { return !contains(view.tabs, index); });
        // The order is rebuilt with pinned tabs first. For three ids, tabs [2, 0, 7] and pinned
        // [0] become [2, 0] after cleaning, [2, 0, 1] with the absent document added, and [0, 2,
        // 1] here.
        std::vector<std::size_t> tabs = view.pinned;
        for (const std::size_t index : view.tabs) {
            if (!contains(view.pinned, index)) tabs.push_back(index);
        }
        view.tabs = std::move(tabs);
        // An active index that is absent or not among the tabs is replaced by the first tab, or by
        // none in an empty view.
        if (!view.active || !contains(view.tabs, *view.active)) {
            view.active = view.tabs.empty() ? std::nullopt : std::optional(view.tabs.front());
        }
        SplitView& out = restored.views[v];
        for (const std::size_t index : view.tabs) out.tabs.push_back(ids[index]);
        for (const std::size_t index : view.pinned) out.pinned.push_back(ids[index]);
        if (view.active) out.active = ids[*view.active];
    }
    restored.orientation = work.orientation;
    restored.active_view = work.active_pane == SplitPane::secondary && work.orientation && restored.views[1].active
                               ? SplitPane::secondary
                               : SplitPane::primary;
    // The result is built apart and assigned as a whole, so the old layout remains intact until
    // this point.
    layout = std::move(restored);
}

std::vector<std::size_t> view_tab_indices(const SplitView& view, std::span<const DocumentId> ids) {
    std::vector<std::size_t> indices;
    for (const DocumentId id : view.tabs) {
        // Ids that are not in the list are skipped, so the result can be shorter than the tab
        // list.
        if (const auto index = optional_document_index(id, ids)) indices.push_back(*index);
    }
    return indices;
}

std::optional<std::size_t> optional_document_index(std::optional<DocumentId> id, std::span<const DocumentId> ids) {
    if (!id) return std::nullopt;
    const auto it = std::find(ids.begin(), ids.end(), *id);
    if (it == ids.end()) return std::nullopt;
    return static_cast<std::size_t>(it - ids.begin());
}

SplitPane place_document_for_activation(SplitLayout& layout, DocumentId id) {
    // The active pane is preferred when both hold the document. In this case and the next the
    // layout is unchanged, and activating the tab in the returned pane is left to the caller.
    if (view_has_tab(layout, layout.active_view, id)) return layout.active_view;
    const SplitPane other = other_pane(layout.active_view);
    if (layout.is_split() && view_has_tab(layout, other, id)) return other;
    open_tab_in_active_view(layout, id);
    return layout.active_view;
}

bool activate_in_pane(SplitLayout& layout, SplitPane pane, DocumentId id) {
    if (pane == SplitPane::secondary && !layout.is_split()) return false;
    SplitView& view = layout.view(pane);
    if (!contains(view.tabs, id)) return false;
    // False therefore means either a refused request or a tab that was already active in the
    // active pane.
    const bool changed = layout.active_view != pane || view.active != id;
    layout.active_view = pane;
    view.active = id;
    return changed;
}

std::optional<DocumentId> navigation_target(const SplitLayout& layout, SplitPane pane, TabNavigation kind,
                                            std::size_t index) {
    const SplitView& view = layout.view(pane);
    const std::size_t count = view.tabs.size();
    if (count == 0) return std::nullopt;
    const auto current = view.active ? index_of(view.tabs, *view.active) : std::nullopt;
    switch (kind) {
        case TabNavigation::by_index:
            if (index >= count) return std::nullopt;
            return view.tabs[index];
        case TabNavigation::first:
            return view.tabs.front();
        case TabNavigation::last:
            return view.tabs.back();
        case TabNavigation::next:
            return current ? view.tabs[(*current + 1) % count] : view.tabs.front();
        case TabNavigation::previous:
            // Adding count before subtracting avoids unsigned wrap-around: with three tabs and
            // current 0, (0 + 3 - 1) % 3 is 2, the last tab.
            return current ? view.tabs[(*current + count - 1) % count] : view.tabs.back();
    }
    return std::nullopt;
}

std::optional<DocumentId> pick_pane_variant(const SplitLayout& layout, SplitPane pane) {
    return layout.view(pane).active;
}

}  // namespace quillmark
