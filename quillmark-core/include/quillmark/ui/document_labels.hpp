// Row and detail texts that lists and panels compute from documents, projects and plugins: the
// Document Switcher and Windows dialog rows, Project Panel tree rows, the Plugin Admin detail
// pane, Page Setup choices, history entries and the editor pane placeholders. Inputs are plain
// values (names already formatted by their owners); every function returns an owned text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/plugins/plugin_manifest.hpp"

namespace quillmark {

inline constexpr std::string_view no_document_in_view_text = "No document in this view";
inline constexpr std::string_view unavailable_document_text = "The selected document is unavailable";
// Shown in an empty document's editor, never part of its text.
inline constexpr std::string_view empty_document_placeholder_text = "Type here, or open a text file…";

// The status texts of opening a file or address with the system's handler.
[[nodiscard]] std::string opened_status_text(std::string_view display_text);
[[nodiscard]] std::string open_failed_status_text(std::string_view display_text, std::string_view error);

// One open document as the list rows see it.
struct DocumentRowInput {
    std::string display_name;                 // the document's display name with its ordinal
    std::optional<std::string> display_path;  // none for a document without a path
    bool modified = false;
};

struct SwitcherRowTexts {
    std::string name, detail, number;

    friend bool operator==(const SwitcherRowTexts&, const SwitcherRowTexts&) = default;
};

// A row of the Document Switcher; a document that is no longer open gives an empty name and
// "Unsaved document".
[[nodiscard]] SwitcherRowTexts switcher_row_texts(const std::optional<DocumentRowInput>& document,
                                                  std::size_t row_index);

struct WindowsRowTexts {
    std::string name, path, language, size, modified;

    friend bool operator==(const WindowsRowTexts&, const WindowsRowTexts&) = default;
};

// A row of the Windows dialog. `modified_time` is the file's last change on disk in seconds since
// 1970 (none without a path or readable metadata); it shows in local time as "%Y-%m-%d %H:%M",
// and a time before 1970 shows as empty.
[[nodiscard]] WindowsRowTexts windows_row_texts(const DocumentRowInput& document, std::string_view language,
                                                std::size_t text_bytes, std::optional<std::int64_t> modified_time);

enum class ProjectItemKind : std::uint8_t { file, folder_or_project };

// "{indent}{marker} {name}": two blanks per depth level; a file shows "•" when present and "⚠"
// when missing, a project or folder "▾" expanded and "▸" collapsed.
[[nodiscard]] std::string project_tree_row_text(std::size_t depth, ProjectItemKind kind, bool flag,
                                                std::string_view name);

struct PluginCommandInput {
    std::string label;
    PluginCommandScope scope = PluginCommandScope::document;
    std::vector<std::string> capabilities;  // capability descriptions
};

struct PluginEventInput {
    std::string event_name;  // "document-opened", "theme-changed"…
    std::vector<std::string> capabilities;
};

struct PluginDetailInput {
    std::string id, name, version, description, location;
    std::vector<PluginCommandInput> commands;
    std::vector<PluginEventInput> events;
};

struct PluginDetailTexts {
    std::string plugin, description, commands, id, location;

    friend bool operator==(const PluginDetailTexts&, const PluginDetailTexts&) = default;
};

// The detail pane of Plugin Admin; "—" in every field when no registered plugin is selected.
[[nodiscard]] PluginDetailTexts plugin_detail_texts(const PluginDetailInput* plugin);

// The four Page Setup choices "Letter", "A4", "Portrait", "Landscape", the current ones marked.
[[nodiscard]] std::array<std::string, 4> page_setup_choice_labels(bool a4, bool landscape);

// An entry of the search or replacement history from its one-line preview.
[[nodiscard]] std::string history_entry_text(std::string_view preview, bool replacement_field);

}  // namespace quillmark
