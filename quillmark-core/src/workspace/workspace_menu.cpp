/*
 * Works out what a workspace context menu can act on, and words the results of its actions.
 * gather_workspace_menu decides which nodes are meant, then goes through the index once, filling
 * copy texts, roots to remove, files to open and folders to reveal. Each list has a cap, and what
 * goes past it is counted rather than dropped silently, so the texts can mention it.
 */
#include "quillmark/workspace/workspace_menu.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "quillmark/base/paths.hpp"
#include "quillmark/workspace/workspace_rows.hpp"

namespace fs = std::filesystem;

namespace quillmark {

namespace {

// Adds a path on its own line if both caps allow it. The separator counts towards the bytes: 10
// bytes of text and a 5-byte path need 16. A path that is too long is only counted, and a shorter
// one after it may still fit.
void append_line(std::string& text, std::uint64_t& lines, std::uint64_t& omitted, const std::string& path) {
    const std::size_t separator = text.empty() ? 0 : 1;
    if (lines >= workspace_copy_line_cap || text.size() + separator + path.size() > workspace_copy_byte_cap) {
        ++omitted;
        return;
    }
    if (separator != 0) text += '\n';
    text += path;
    ++lines;
}

std::string omitted_suffix(std::uint64_t omitted) {
    return omitted == 0 ? std::string() : fmt::format("; {} omitted by the safety limit", omitted);
}

}  // namespace

WorkspaceMenuGathering gather_workspace_menu(const WorkspaceModel& model, const WorkspaceNode& clicked) {
    // A click inside the selection acts on all of it; a click elsewhere acts on the clicked node
    // alone.
    const WorkspaceNodeSet acting =
        model.selection.selected.contains(clicked) ? model.selection.selected : WorkspaceNodeSet{clicked};
    WorkspaceMenuGathering g;
    // Sets remove duplicates and hold paths in sorted order, so what is kept under the open cap
    // does not depend on the order of the roots.
    std::set<fs::path> files, folders;
    // The two texts keep separate counts because full paths are longer and may reach the byte cap
    // sooner.
    std::uint64_t relative_lines = 0, full_lines = 0;
    const auto reveal = [&](const fs::path& folder) {
        // Checked before the cap, so a folder already accepted is not counted as over it.
        if (folders.contains(folder)) return;
        if (folders.size() < workspace_reveal_limit) {
            folders.insert(folder);
        } else {
            ++g.folders_over_cap;
        }
    };
    for (const WorkspaceRootIndex& record : model.index) {
        // A node with an empty relative path means the root itself.
        if (acting.contains(WorkspaceNode{record.root, {}})) {
            ++g.selected_roots;
            append_line(g.relative_text, relative_lines, g.relative_omitted, ".");
            append_line(g.full_text, full_lines, g.full_omitted, plain_display_text(record.root));
            if (g.roots_to_remove.size() < workspace_root_remove_cap) {
                g.roots_to_remove.push_back(record.root);
            } else {
                ++g.roots_over_cap;
            }
            reveal(record.root);
        }
        for (const WorkspaceEntry& entry : record.entries) {
            if (!acting.contains(WorkspaceNode{record.root, entry.relative_path})) continue;
            const fs::path full = record.root / entry.relative_path;
            append_line(g.relative_text, relative_lines, g.relative_omitted, plain_display_text(entry.relative_path));
            append_line(g.full_text, full_lines, g.full_omitted, plain_display_text(full));
            if (entry.is_file) {
                ++g.selected_files;
                // Overlapping roots can reach one file twice: "/a" and "/a/b" both hold
                // "/a/b/c.txt". It is selected twice, opened once and counted as one duplicate.
                if (!files.insert(full).second) ++g.duplicate_files;
                // A file is revealed by opening the folder that holds it, so several files in one
                // folder ask for a single window.
                if (full.has_parent_path()) reveal(full.parent_path());
            } else {
                ++g.selected_folders;
                reveal(full);
            }
        }
    }
    for (const fs::path& file : files) {
        if (g.files_to_open.size() < workspace_open_cap) {
            g.files_to_open.push_back(file);
        } else {
            ++g.files_over_cap;
        }
    }
    g.folders_to_reveal.assign(folders.begin(), folders.end());
    return g;
}

std::string workspace_open_text(const WorkspaceOpenCounts& c) {
    return fmt::format(
        "Workspace Open: {} scheduled, {} already open, {} already loading, {} non-file item(s) skipped, {} "
        "duplicate/limited",
        c.scheduled, c.already_open, c.already_loading, c.non_files, c.duplicate_limited);
}

std::string workspace_reveal_start_text(std::uint64_t folders, std::uint64_t over_cap) {
    return fmt::format("Opening {} workspace folder{}{}…", folders, folders == 1 ? "" : "s", omitted_suffix(over_cap));
}

std::string workspace_copied_text(std::string_view text, std::uint64_t omitted, std::string_view kind) {
    // Lines are joined without a trailing newline, so the count is the newlines plus one, and zero
    // for empty text.
    const std::uint64_t lines = text.empty() ? 0 : std::count(text.begin(), text.end(), '\n') + 1;
    return fmt::format("Copied {} workspace {} path(s){}", lines, kind, omitted_suffix(omitted));
}

}  // namespace quillmark
