/*
 * Turns text selected by the user into the path of an existing file or folder. The text is
 * trimmed, then tried as it stands when absolute, or else joined to the document's folder, the
 * workspace roots and the current folder, in that order. The first candidate that exists wins, and
 * failures come back as readable messages.
 */
#include "quillmark/files/selected_path.hpp"

#include <algorithm>
#include <vector>

#include "quillmark/base/paths.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

// Unicode White_Space, as a selection may carry no-break or ideographic spaces around a name.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Walks whole characters rather than bytes, since a space such as U+3000 takes three bytes. begin
// stays at the first character that is not white space and end moves past the latest one: for "  a
// b " they finish at 2 and 5, which gives "a b".
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seen = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {  // ill-formed bytes are not white space
            if (!seen) begin = i;
            seen = true;
            end = ++i;
            continue;
        }
        if (!is_white_space(utf8_scalar_at(text, i, length))) {
            if (!seen) begin = i;
            seen = true;
            end = i + length;
        }
        i += length;
    }
    return seen ? text.substr(begin, end - begin) : std::string_view{};
}

}  // namespace

std::expected<SelectedPath, std::string> resolve_selected_path(
    std::string_view selected, const std::optional<std::filesystem::path>& document_path,
    std::span<const std::filesystem::path> workspace_roots, const std::filesystem::path& current_folder) {
    // Checked before trimming: a selection that runs into the next line is not one path.
    if (selected.find_first_of("\r\n") != std::string_view::npos) {
        return std::unexpected("The selected text contains a line break");
    }
    const std::string text(trim_white_space(selected));
    if (text.empty()) return std::unexpected("Select one file path or search phrase first");

    const std::filesystem::path name(text);
    std::vector<std::filesystem::path> candidates;
    if (name.is_absolute()) {
        candidates.push_back(name);
    } else {
        if (document_path && document_path->has_parent_path())
            candidates.push_back(document_path->parent_path() / name);
        for (const auto& root : workspace_roots) candidates.push_back(root / name);
        // Skipped when it is already among the roots, which would only probe the same place again.
        if (std::ranges::find(workspace_roots, current_folder) == workspace_roots.end()) {
            candidates.push_back(current_folder / name);
        }
    }
    for (const auto& candidate : candidates) {
        // With an error code, a failed lookup does not throw and so does not end the search.
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::status(candidate, ec))) {
            return SelectedPath{text, canonical_path_or_original(candidate)};
        }
    }
    return std::unexpected("No existing file or folder matches '" + text + "'");
}

}  // namespace quillmark
