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

// The pages by their titles, in the order of the page list: the value is the page's index.
enum class PreferencePageId : std::uint8_t {
    general,
    toolbar,
    tab_bar,
    editing_1,
    editing_2,
    dark_mode,
    margins_border_edge,
    new_document,
    default_directory,
    recent_files_history,
    file_association,
    language,
    indentation,
    highlighting,
    print,
    searching,
    backup,
    auto_completion,
    multi_instance_and_date,
    delimiter,
    performance,
    cloud_and_link,
    search_engine,
    misc,
};
static_assert(static_cast<std::size_t>(PreferencePageId::misc) + 1 == preference_page_count);

[[nodiscard]] constexpr std::uint8_t page_index(PreferencePageId page) { return static_cast<std::uint8_t>(page); }

enum class PreferenceItemKind : std::uint8_t {
    check,       // "☑ label" / "☐ label"; a click flips
    option,      // "● label" / "○ label"; a click chooses
    button,      // a fixed caption
    value_text,  // a text computed from the settings
    note,        // a fixed text
    field,       // a one-line text field over a draft
    message,     // the page's message line (a draft)
    live_text,   // a text computed from the drafts and the ports (previews, the profile line)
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
    // A field's width.
    float width = 500;
    // Marks that follow the drafts as well (choices kept on the page until applied).
    std::function<bool(const Settings&, const PreferenceDrafts&)> draft_marked;
    std::function<std::string(PreferenceEngine&)> live;
    // Whether the ports can carry the control out; an item not offered is not shown.
    std::function<bool(const PreferencePorts&)> offered;
};

// `below`: in a band's line, the row stands under the row before it, in the same cell (a
// field's preview under the field); on a page it is laid out like `start`.
enum class RowLayout : std::uint8_t { centred, start, below };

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
[[nodiscard]] std::string item_label(const PreferenceItem& item, const Settings& settings,
                                     const PreferenceDrafts& drafts);
[[nodiscard]] bool is_offered(const PreferenceItem& item, const PreferencePorts& ports);

// Every item of the page in layout order.
[[nodiscard]] std::vector<const PreferenceItem*> page_items(const PreferencePage& page);
// The control "LABEL" or "LABEL#N" (the Nth control with that label, from 1).
[[nodiscard]] const PreferenceItem* find_control(const PreferencePage& page, std::string_view label);
// The draft name of the page's message line, when it has one.
[[nodiscard]] std::optional<std::string> page_message_draft(const PreferencePage& page);

// Page tables of the two halves (window and editor pages; document and file pages).
[[nodiscard]] std::vector<PreferencePage> editor_preference_pages();
[[nodiscard]] std::vector<PreferencePage> file_preference_pages();
// Pages 12 to 17 (Indentation to Auto-Completion) and 18 to 23 (Multi-Instance & Date to MISC.).
[[nodiscard]] std::vector<PreferencePage> behaviour_preference_pages();
[[nodiscard]] std::vector<PreferencePage> system_preference_pages();

// The search engines offered as presets, by label.
struct SearchEnginePreset {
    std::string_view label;
    std::string_view url_template;
};
[[nodiscard]] std::span<const SearchEnginePreset> search_engine_presets();
[[nodiscard]] bool is_search_engine_preset(std::string_view url_template);
// The search-engine draft checked and stored (Apply of the page and of the band).
void save_search_url_template(PreferenceEngine& engine);
// The three date/time drafts checked and stored (Apply of the Multi-Instance & Date page and of
// the band).
void save_date_time_formats(PreferenceEngine& engine);
// The custom link schemes draft checked and stored (Apply of the Cloud & Link page and of the band).
void save_custom_link_schemes(PreferenceEngine& engine);
// The "Short", "Long" and "Custom" formats, each a row of the label and a field over its draft,
// then the draft's live preview laid out as `preview_layout` says (centred on the page, under the
// field in the band).
[[nodiscard]] std::vector<PreferenceRow> date_format_rows(RowLayout preview_layout);

// The Find dialog's transparency as its signal holds it: bits 0-7 the enabled flag, 8-15 the
// mode, 16-23 the alpha.
[[nodiscard]] std::uint32_t pack_search_transparency(const SearchTransparencyPreferences& transparency);
[[nodiscard]] SearchTransparencyPreferences unpack_search_transparency(std::uint32_t packed);
inline constexpr std::uint8_t min_search_alpha = 20;
inline constexpr std::uint8_t max_search_alpha = 200;
// The Find dialog's "Transparency" check and its two modes: the alpha brought into 20..200, the
// values stored and persisted together; the new signal value. No status text of their own.
[[nodiscard]] std::uint32_t toggle_search_transparency(PreferenceEngine& engine, std::uint32_t packed);
[[nodiscard]] std::uint32_t set_search_transparency_mode(PreferenceEngine& engine, std::uint32_t packed,
                                                         SearchTransparencyMode mode);

// Texts the pages show that other views share.
[[nodiscard]] std::string recent_files_counts_text(const Settings& settings);
// Each extension with "." in front, joined with ", "; empty for an empty list.
[[nodiscard]] std::string format_extension_list(const std::vector<std::string>& extensions);
[[nodiscard]] std::string runtime_extensions_summary(const SessionExtensionPreferences& extensions);
[[nodiscard]] std::string supported_extensions_text();

}  // namespace quillmark
