// One builder for every Preferences page: it renders a page table (groups of rows of checks,
// options, buttons, value texts, notes, text fields and the message line) as widgets whose labels
// follow the settings revision and whose clicks run the page's handlers through the engine.
// Window thread only.
#pragma once

#include <QWidget>

#include "quillmark/preference_pages/preference_pages.hpp"
#include "quillmark/reactive/signal.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// The page container; it shows itself only while the selected page is its own.
[[nodiscard]] QWidget* build_preference_page_view(AppState& state, PreferenceEngine& engine, const PreferencePage& page,
                                                  Signal<std::uint64_t>& drafts_revision, QWidget* parent);

// A band of the main window (custom pairs, date/time formats, link schemes, search engine) as
// its bar: the header row of the bold title, the band's first row and `close` last; then each
// further group of the band as a line of its rows side by side, `body_gap` apart.
[[nodiscard]] QWidget* build_preference_bar_view(AppState& state, PreferenceEngine& engine, const PreferencePage& band,
                                                 Signal<std::uint64_t>& drafts_revision, int body_gap, QWidget* close);

}  // namespace quillmark::app
