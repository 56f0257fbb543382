// The pages of the Preferences window as data: each page a title and titled groups of rows, each
// row a list of items (check, option, button, value text, note, text field, message line) with
// the label function, the click handler and the draft it edits. The window renders these tables
// with one builder; `qm-inspect prefs` runs the same tables without a window. The tables are built
// once and never change.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preference_pages/preference_engine.hpp"

namespace quillmark {

inline constexpr std::size_t preference_page_count = 24;

// The page list entries, by page index.
[[nodiscard]] std::span<const std::string_view> preference_page_titles();

enum class PreferenceItemKind : std::uint8_t {
    check,       // "☑ label" / "☐ label"; a click flips
    option,      // "● label" / "○ label"; a click chooses
    button,      // a fixed caption
    value_text,  // a text computed from the settings
    note,        // a fixed text
    field,       // a one-line text field over a draft
    message,     // the page's message line (a draft)
};

struct PreferenceItem {
    PreferenceItemKind kind = PreferenceItemKind::button;
    // The label without its mark, the note, or the field's placeholder.
    std::string text;
    std::function<bool(const Settings&)> marked;
    std::function<std::string(const Settings&)> value;
    std::function<void(PreferenceEngine&)> click;
    // A field's or message line's draft (`find_draft`).
    std::string draft;
    // Small type for notes.
    bool small = false;
};

enum class RowLayout : std::uint8_t { centred, start };

struct PreferenceRow {
    RowLayout layout = RowLayout::centred;
    std::vector<PreferenceItem> items;
};

struct PreferenceGroup {
    std::string title;  // empty: rows right under the page title
    bool boxed = false;
    std::vector<PreferenceRow> rows;
};

struct PreferencePage {
    std::uint8_t index = 0;
    std::string title;
    std::vector<PreferenceGroup> groups;
};

// The built pages in index order (pages not built yet are absent).
[[nodiscard]] std::span<const PreferencePage> preference_pages();
[[nodiscard]] const PreferencePage* find_preference_page(std::uint8_t index);

[[nodiscard]] bool is_control(const PreferenceItem& item);
// The label as shown: the mark and the text, the caption, or the value text.
[[nodiscard]] std::string item_label(const PreferenceItem& item, const Settings& settings);

// Every item of the page in layout order.
[[nodiscard]] std::vector<const PreferenceItem*> page_items(const PreferencePage& page);
// The control "LABEL" or "LABEL#N" (the Nth control with that label, from 1).
[[nodiscard]] const PreferenceItem* find_control(const PreferencePage& page, std::string_view label);
// The draft name of the page's message line, when it has one.
[[nodiscard]] std::optional<std::string> page_message_draft(const PreferencePage& page);

// Page tables of the two halves (window and editor pages; document and file pages).
[[nodiscard]] std::vector<PreferencePage> editor_preference_pages();
[[nodiscard]] std::vector<PreferencePage> file_preference_pages();

// Texts the pages show that other views share.
[[nodiscard]] std::string recent_files_counts_text(const Settings& settings);
[[nodiscard]] std::string runtime_extensions_summary(const SessionExtensionPreferences& extensions);
[[nodiscard]] std::string supported_extensions_text();

}  // namespace quillmark
