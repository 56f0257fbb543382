// The orders of the program's own lists: completion candidates, Document List and Windows dialog
// rows, untitled tab labels, API keywords, multi-part keywords, Function List symbols, spelling
// suggestions and Folder as Workspace results. Every sort is stable: equal elements keep the
// order in which the list was built; a later criterion decides only when the earlier ones tie.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/languages/completion_api.hpp"
#include "quillmark/languages/user_language.hpp"

namespace quillmark {

// By the full Unicode lower-case forms bytewise, then by the texts themselves bytewise.
[[nodiscard]] std::strong_ordering compare_folded_text(std::string_view a, std::string_view b);
// Unsigned bytes; a prefix first.
[[nodiscard]] std::strong_ordering compare_bytewise(std::string_view a, std::string_view b);
// Component by component ("\" or "/" separate; a drive or root prefix is the first component).
[[nodiscard]] std::strong_ordering compare_paths(std::string_view a, std::string_view b);

void order_path_completions(std::vector<std::string>& names);
// Words beginning with the prefix exactly first, then folded text order.
void order_word_completions(std::vector<std::string>& words, std::string_view prefix);

enum class DocumentListSortKey : std::uint8_t { tab_order = 0, name = 1, extension = 2, path = 3 };
struct DocumentListRow {
    std::size_t view = 0;  // 0 primary, 1 secondary
    std::size_t tab_position = 0;
    std::string name;
    std::string extension;  // without its dot
    std::string path;
};
void order_document_list_rows(std::vector<DocumentListRow>& rows, DocumentListSortKey key, bool descending);

enum class WindowsDialogColumn : std::uint8_t { name = 0, path = 1, type = 2, size = 3, modified = 4 };
struct WindowsDialogRow {
    std::string name;
    std::string path;
    std::string type;  // the language's display name
    std::uint64_t size = 0;
    std::optional<std::int64_t> modified;  // seconds since 1970
    std::size_t list_position = 0;
};
void order_windows_dialog_rows(std::vector<WindowsDialogRow>& rows, WindowsDialogColumn column, bool descending);

struct UntitledLabelCandidate {
    std::string default_name;
    std::string label;
    std::size_t position = 0;
};
void order_untitled_label_candidates(std::vector<UntitledLabelCandidate>& candidates);

void order_api_keywords(std::vector<ApiKeyword>& keywords, bool ignore_case);
void order_multi_part_keywords(std::vector<MultiPartKeyword>& keywords);

struct FunctionListSymbol {
    std::size_t name_start = 0;
    std::size_t name_end = 0;
    std::string kind;  // "Function", "Method", …
    std::string name;
};
void order_function_list_symbols(std::vector<FunctionListSymbol>& symbols);

struct SpellingSuggestion {
    std::string text;
    std::size_t distance = 0;
};
void order_spelling_suggestions(std::vector<SpellingSuggestion>& suggestions);

struct WorkspaceItem {
    std::string root;
    std::string path;
    friend bool operator==(const WorkspaceItem&, const WorkspaceItem&) = default;
};
void order_workspace_selection(std::vector<WorkspaceItem>& items);
// Keeps the rows whose lower-cased path holds the trimmed, lower-cased filter, best first.
[[nodiscard]] std::vector<WorkspaceItem> order_workspace_filter_results(std::vector<WorkspaceItem> rows,
                                                                        std::string_view filter);

}  // namespace quillmark
