/*
 * Turns a list of folders into a duplicate-free list of workspace roots and builds the message
 * that names them.
 */
#include "quillmark/startup/workspace_roots.hpp"

#include <algorithm>

#include "quillmark/base/paths.hpp"

namespace quillmark {

std::vector<std::filesystem::path> workspace_root_list(std::span<const std::filesystem::path> folders) {
    std::vector<std::filesystem::path> roots;
    for (const auto& folder : folders) {
        std::filesystem::path root = canonical_path_or_original(folder);
        // Comparing after canonicalisation lets two spellings of one folder collapse into a single
        // root; first-seen order is kept.
        if (std::ranges::find(roots, root) == roots.end()) roots.push_back(std::move(root));
    }
    return roots;
}

std::string added_workspace_roots_text(std::span<const std::filesystem::path> roots) {
    std::string text = "Added workspace root: ";
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (i > 0) text += "; ";
        text += display_path(roots[i]);
    }
    return text;
}

}  // namespace quillmark
