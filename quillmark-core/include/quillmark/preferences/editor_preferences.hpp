// The editor's persisted groups: display switches, indentation, highlighting, completion,
// automatic pairs, links, the selection actions, the context menu and the large-file limits.
// Plain values with their defaults as member initialisers.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/base/enum_names.hpp"
#include "quillmark/base/theme.hpp"
#include "quillmark/languages/language.hpp"
#include "quillmark/preferences/editing_preferences.hpp"
#include "quillmark/preferences/editor_display.hpp"

namespace quillmark {

// Holds the editor's settings as independent value groups, so a default-constructed group is
// complete and == tells whether a group has changed. Two defaults come from functions, the search
// address and the context menu; the rest are written in place. The records enforce no ranges
// beyond those of their field types. Enumerations reach settings.json through the tables at the
// end, which are matched by position: an enumerator that is inserted, moved or removed needs the
// same change in its table, or stored names would select other values.
enum class LineNumberWidth : std::uint8_t { automatic, fixed };
enum class CurrentLineIndicatorSetting : std::uint8_t { none, background, frame };
enum class AutoIndentMode : std::uint8_t { none, basic, advanced };
enum class CompletionSource : std::uint8_t { words, functions, words_and_functions };
enum class LinkIndicator : std::uint8_t { underline, background, underline_and_background };
// The trailing underscore of delete_ avoids the C++ keyword; its stored name is "delete". The
// value 0 is separator, so a value-initialised item is a separator.
enum class ContextMenuItemKind : std::uint8_t {
    separator,
    undo,
    redo,
    cut,
    copy,
    paste,
    delete_,
    select_all,
    uppercase,
    lowercase,
    open_file,
    search_internet,
    toggle_line_comment,
    block_comment,
    block_uncomment,
    duplicate_line,
};

// The display switches are part of the editor group itself: their keys sit among the group's
// other keys in settings.json, and views that only show the switches take the group as an
// `EditorDisplay`.
struct EditorPreferences : EditorDisplay {
    Theme theme = Theme::light;
    std::uint8_t font_size = 15;
    std::uint8_t tab_width = 4;
    LineNumberWidth line_number_width = LineNumberWidth::automatic;
    CurrentLineIndicatorSetting current_line_indicator = CurrentLineIndicatorSetting::background;
    bool auto_indent = true;
    bool indent_with_spaces = false;
    // The defaulted comparison covers the EditorDisplay base as well, so a change of word_wrap
    // alone makes two groups unequal. Compared as EditorDisplay references, the same objects are
    // judged by the display switches alone.
    bool operator==(const EditorPreferences&) const = default;
};

// A profile carries both values together, with no "unset" state: an override meant to change the
// tab width also fixes indent_with_spaces.
struct IndentationProfile {
    std::uint8_t tab_width = 4;
    bool indent_with_spaces = false;
    bool operator==(const IndentationProfile&) const = default;
};

struct IndentationPreferences {
    AutoIndentMode auto_indent_mode = AutoIndentMode::advanced;
    // At most one profile for a language. An absent key differs from a stored default profile,
    // which still states a width of 4 and tabs.
    std::map<LanguageId, IndentationProfile> overrides;
    bool operator==(const IndentationPreferences&) const = default;
};

struct HighlightingPreferences {
    bool smart_enabled = true;
    bool smart_match_case = false;
    bool smart_whole_word = true;
    bool operator==(const HighlightingPreferences&) const = default;
};

struct AutomaticCompletionPreferences {
    bool enabled = false;
    std::uint8_t minimum_prefix_length = 3;
    CompletionSource source = CompletionSource::words_and_functions;
    bool operator==(const AutomaticCompletionPreferences&) const = default;
};

// Either end may be empty on its own, and an empty end is distinct from the character U+0000.
struct CustomAutoInsertPair {
    std::optional<char32_t> open;
    std::optional<char32_t> close;
    bool operator==(const CustomAutoInsertPair&) const = default;
};

struct AutoInsertPreferences {
    bool parentheses = false;
    bool brackets = false;
    bool braces = false;
    bool double_quotes = false;
    bool single_quotes = false;
    bool html_xml_tags = false;
    // Three fixed slots, both ends of each empty at first; the position of a pair counts in the
    // comparison.
    std::array<CustomAutoInsertPair, 3> custom_pairs{};
    bool operator==(const AutoInsertPreferences&) const = default;
};

struct UrlPreferences {
    bool enabled = true;
    LinkIndicator indicator = LinkIndicator::underline;
    std::vector<std::string> custom_schemes;
    bool operator==(const UrlPreferences&) const = default;
};

struct SelectionActionPreferences {
    // Calls the function for each default-constructed group; assigning another text here runs no
    // validation, which is validate_search_url_template's work.
    std::string search_url_template = default_search_url_template();
    bool operator==(const SelectionActionPreferences&) const = default;
};

struct PerformancePreferences {
    bool large_file_restriction = true;
    // Widen before converting to bytes: 200 MiB is 209,715,200 bytes, but 2048 MiB is 2^31 and
    // overflows a 32-bit int, to which this field is promoted in arithmetic.
    std::uint16_t large_file_size_mib = 200;
    bool deactivate_word_wrap = true;
    bool allow_auto_completion = false;
    bool allow_smart_highlighting = false;
    bool allow_brace_match = false;
    bool allow_clickable_links = false;
    bool operator==(const PerformancePreferences&) const = default;
};

// Declared ahead of the struct below because its member initialiser calls it.
[[nodiscard]] std::vector<ContextMenuItemKind> default_context_menu_items();

struct EditorContextMenuPreferences {
    // Order is significant and repeats are possible, so several separators can stand in one menu.
    std::vector<ContextMenuItemKind> items = default_context_menu_items();
    bool operator==(const EditorContextMenuPreferences&) const = default;
};

}  // namespace quillmark

// ---- Names of the enumerations as settings.json writes them (index = value).
QUILLMARK_ENUM_NAMES(Theme, "light", "dark")
QUILLMARK_ENUM_NAMES(LineNumberWidth, "automatic", "fixed")
QUILLMARK_ENUM_NAMES(CurrentLineIndicatorSetting, "none", "background", "frame")
QUILLMARK_ENUM_NAMES(AutoIndentMode, "none", "basic", "advanced")
QUILLMARK_ENUM_NAMES(CompletionSource, "words", "functions", "words_and_functions")
QUILLMARK_ENUM_NAMES(LinkIndicator, "underline", "background", "underline_and_background")
QUILLMARK_ENUM_NAMES(ContextMenuItemKind, "separator", "undo", "redo", "cut", "copy", "paste", "delete", "select-all",
                     "uppercase", "lowercase", "open-file", "search-internet", "toggle-line-comment", "block-comment",
                     "block-uncomment", "duplicate-line")
