// The context menu's gathering over an indexed tree: which nodes it acts on, and each cap with its
// count, as the actions report them.
#include "quillmark/workspace/workspace_menu.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// A root holding `folders` folders of `files` files each, indexed in memory.
WorkspaceModel model_of(std::size_t folders, std::size_t files) {
    WorkspaceModel model;
    WorkspaceRootIndex record;
    record.root = "/r";
    for (std::size_t f = 0; f < folders; ++f) {
        // Padded numbers make text order equal to number order, so d002 sorts before d010.
        record.entries.push_back({fmt::format("d{:03}", f), false});
        for (std::size_t i = 0; i < files; ++i) record.entries.push_back({fmt::format("d{:03}/f{:04}", f, i), true});
    }
    for (std::size_t i = 0; i < record.entries.size(); ++i) {
        // The parent path of a top folder such as d000 is empty, which is the key for the root's
        // own children; d000/f0001 goes under d000.
        record.children[record.entries[i].relative_path.parent_path()].push_back(i);
    }
    // The root is read before the record is moved into the index on the next line.
    model.roots = {record.root};
    model.index.push_back(std::move(record));
    return model;
}

void select_all(WorkspaceModel& model, bool files, bool folders) {
    for (const auto& entry : model.index[0].entries) {
        // Only entries are selected, so the root node itself stays out even when both flags are
        // set.
        if (entry.is_file ? files : folders) model.selection.selected.insert({"/r", entry.relative_path});
    }
}

TEST(WorkspaceMenu, ActsOnTheSelectionOrTheClickedNodeAlone) {
    WorkspaceModel model = model_of(1, 3);
    select_all(model, true, false);
    // The clicked file belongs to the selection, so the gathering covers the three selected files
    // and not just this one.
    const auto selected = gather_workspace_menu(model, {"/r", "d000/f0001"});
    EXPECT_EQ(selected.selected_files, 3u);
    EXPECT_EQ(selected.folders_to_reveal, std::vector<fs::path>{"/r/d000"});  // one folder for files side by side
    // An empty relative path names the root. It is not part of the selection, so the three
    // selected files are ignored and only the root is acted on.
    const auto alone = gather_workspace_menu(model, {"/r", {}});
    EXPECT_EQ(alone.selected_roots, 1u);
    // The root's relative path is empty and would copy as nothing, so its text is a dot.
    EXPECT_EQ(alone.relative_text, ".");
    EXPECT_EQ(alone.full_text, "/r");
    EXPECT_TRUE(alone.files_to_open.empty());
    EXPECT_EQ(alone.folders_to_reveal, std::vector<fs::path>{"/r"});
    EXPECT_EQ(alone.roots_to_remove, std::vector<fs::path>{"/r"});
}

TEST(WorkspaceMenu, CapsAreCountedNotFailed) {
    WorkspaceModel files = model_of(1, 1500);
    select_all(files, true, false);
    // The caps are separate. Of 1500 files, 128 are opened and 1372 counted as over, while the
    // copied text takes 1000 paths and omits 500.
    const auto g = gather_workspace_menu(files, {"/r", "d000/f0000"});
    EXPECT_EQ(g.files_to_open.size(), 128u);
    EXPECT_EQ(g.files_over_cap, 1500u - 128u);
    EXPECT_EQ(g.relative_omitted, 500u);
    EXPECT_EQ(workspace_copied_text(g.relative_text, g.relative_omitted, "relative"),
              "Copied 1000 workspace relative path(s); 500 omitted by the safety limit");

    WorkspaceModel folders = model_of(40, 0);
    select_all(folders, false, true);
    const auto f = gather_workspace_menu(folders, {"/r", "d000"});
    // The 40 folders split into 32 to reveal and 8 counted as over the cap.
    EXPECT_EQ(f.folders_to_reveal.size(), 32u);
    EXPECT_EQ(f.folders_over_cap, 8u);
    EXPECT_EQ(workspace_reveal_start_text(f.folders_to_reveal.size(), f.folders_over_cap),
              "Opening 32 workspace folders; 8 omitted by the safety limit…");
    // With nothing omitted the second clause disappears, and a single folder takes the singular.
    EXPECT_EQ(workspace_reveal_start_text(1, 0), "Opening 1 workspace folder…");
    EXPECT_EQ(workspace_open_text({28, 1, 2, 3, 72}),
              "Workspace Open: 28 scheduled, 1 already open, 2 already loading, 3 non-file item(s) skipped, 72 "
              "duplicate/limited");
}

}  // namespace
}  // namespace quillmark
