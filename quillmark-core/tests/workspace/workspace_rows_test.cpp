// Visible rows of indexed trees (tree list and quick-open ranks) and the selection rules of a click.
#include "quillmark/workspace/workspace_rows.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "test_paths.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Indexes real folders and checks which rows a tree or a filtered list shows, then how clicks
// change a selection. The index_of helper runs the indexer to its end and keeps the records, which
// the row listing reads together with the set of expanded nodes, the filter and a limit. The texts
// helper turns rows back into nodes, and so into strings, for which it needs the same records that
// the rows were made from. The selection test uses no disk: it works on a made-up list of visible
// nodes.
std::vector<WorkspaceRootIndex> index_of(const std::vector<fs::path>& roots) {
    auto [sender, receiver] = make_channel<WorkspaceIndexEvent>(unbounded);
    run_workspace_indexing(roots, new_shared_flag(), 1, std::move(sender));
    std::vector<WorkspaceRootIndex> records;
    while (auto event = receiver.recv()) {
        // Other events are dropped, so a run that ends without a finished event gives an empty
        // list.
        if (auto* done = std::get_if<WorkspaceIndexFinished>(&*event)) records = std::move(done->records);
    }
    return records;
}

std::vector<std::string> texts(const std::vector<WorkspaceRootIndex>& records, const std::vector<WorkspaceRow>& rows) {
    std::vector<std::string> out;
    for (const auto& node : workspace_row_nodes(records, rows)) {
        // A root has an empty relative path. Its folder name is shown in brackets instead, which
        // keeps it apart from an entry of the same name.
        out.push_back(node.relative_path.empty() ? "[" + node.root.filename().string() + "]"
                                                 : node.relative_path.string());
    }
    return out;
}

TEST(WorkspaceRows, FilterRanksNameStartThenNameThenFolderAndIgnoresCaseAndBlanks) {
    ScratchDir dir;
    for (const char* name : {"domain.c", "main.c", "main.cpp", "MAINLY.txt", "main/x.c", "main/main.h", "other.txt"}) {
        dir.write(name, "");
    }
    const auto records = index_of({dir.path()});
    // Only the root is expanded. This matters for the tree further down, where main appears
    // without its children; the filtered list finds main/main.h all the same.
    const WorkspaceNodeSet expanded{{dir.path(), {}}};
    // The filter is trimmed and its case ignored. Four names start with main, domain.c only
    // contains it, and main/x.c matches through its folder alone. The first four run from shorter
    // to longer names: 6, 6, 8 and 10 characters.
    EXPECT_EQ(texts(records, list_visible_workspace_entries(records, expanded, "  Main ", workspace_row_limit)),
              (std::vector<std::string>{"main.c", "main/main.h", "main.cpp", "MAINLY.txt", "domain.c", "main/x.c"}));
    // No folder row in a filtered list; a filter of blanks is the tree.
    EXPECT_EQ(texts(records, list_visible_workspace_entries(records, expanded, " \t", workspace_row_limit)),
              (std::vector<std::string>{"[" + dir.path().filename().string() + "]", "main", "domain.c", "main.c",
                                        "main.cpp", "MAINLY.txt", "other.txt"}));
    EXPECT_TRUE(list_visible_workspace_entries(records, expanded, "zzz", 1).empty());
    // The limit holds for filtered lists too: six entries match and one is returned.
    EXPECT_EQ(list_visible_workspace_entries(records, expanded, "main", 1).size(), 1u);
}

TEST(WorkspaceRows, TreeShowsOnlyExpandedChainsAndStopsAtTheLimit) {
    ScratchDir one, two;
    // Both trees are alike, so the rows of one can be told from the other's only by the root row
    // above them.
    for (const ScratchDir* dir : {&one, &two}) {
        for (int i = 0; i < 4; ++i) dir->write(fmt::format("f{}", i), "");
        dir->write("a/b/deep.txt", "");
    }
    const auto records = index_of({one.path(), two.path()});
    const fs::path r1 = one.path(), r2 = two.path();
    const std::string n1 = "[" + r1.filename().string() + "]", n2 = "[" + r2.filename().string() + "]";
    // The inner folder is expanded but its parent is not: nothing below "a" shows.
    WorkspaceNodeSet expanded{{r1, {}}, {r1, "a/b"}};
    // The second root is not expanded but still has its own row; a collapsed root hides its
    // children, not itself.
    EXPECT_EQ(texts(records, list_visible_workspace_entries(records, expanded, "", workspace_row_limit)),
              (std::vector<std::string>{n1, "a", "f0", "f1", "f2", "f3", n2}));
    // Opening the parent brings back the inner folder as it was left, because a/b stayed in the
    // set while it was hidden.
    expanded.insert({r1, "a"});
    EXPECT_EQ(texts(records, list_visible_workspace_entries(records, expanded, "", workspace_row_limit)),
              (std::vector<std::string>{n1, "a", "a/b", "a/b/deep.txt", "f0", "f1", "f2", "f3", n2}));
    expanded.insert({r2, {}});
    // The root's row counts towards the limit of 3, and the list is used up before the second root
    // is reached, although that is now expanded.
    EXPECT_EQ(texts(records, list_visible_workspace_entries(records, expanded, "", 3)),
              (std::vector<std::string>{n1, "a", "a/b"}));
}

TEST(WorkspaceRows, SelectionClicks) {
    std::vector<WorkspaceNode> visible;
    // Two nodes beyond the limit of 10,000 are needed: index 10000 for a range that is one too
    // long and 10001 for a toggle that adds one too many.
    for (int i = 0; i < 10002; ++i) visible.push_back({"/r", fmt::format("n{:05}", i)});
    const auto node = [&](std::size_t i) { return visible[i]; };
    using M = WorkspaceSelectMode;
    using O = WorkspaceSelectOutcome;

    WorkspaceSelection s;
    EXPECT_EQ(select_workspace_range(s, visible, node(3), M::range), O::changed);
    EXPECT_EQ(s.selected, (WorkspaceNodeSet{node(3)}));
    EXPECT_EQ(s.focus, node(3));
    EXPECT_FALSE(s.anchor);  // a range with no reference leaves no anchor

    s = {};
    EXPECT_EQ(select_workspace_range(s, visible, node(0), M::replace), O::changed);
    // The same click again leaves the selection as it is and is told apart from a real change.
    EXPECT_EQ(select_workspace_range(s, visible, node(0), M::replace), O::unchanged);
    // A range of 10,000 nodes is accepted, one of 10,001 refused.
    EXPECT_EQ(select_workspace_range(s, visible, node(9999), M::range), O::changed);
    // Both ends belong to the range, so from 0 to 9999 makes 10,000 nodes.
    EXPECT_EQ(s.selected.size(), 10000u);
    EXPECT_EQ(select_workspace_range(s, visible, node(9999), M::range), O::unchanged);
    // From the anchor 0 to 10000 would be 10,001 nodes. The refusal leaves the earlier focus and
    // anchor in place, as the next two checks show.
    EXPECT_EQ(select_workspace_range(s, visible, node(10000), M::range), O::limit_exceeded);
    EXPECT_EQ(s.focus, node(9999));
    EXPECT_EQ(s.anchor, node(0));

    // Toggle at the limit: removing works, adding is refused.
    s = {};
    // Filled directly rather than by clicks, which leaves the anchor and focus empty and the
    // selection exactly at its limit.
    for (std::size_t i = 0; i < 10000; ++i) s.selected.insert(node(i));
    EXPECT_EQ(select_workspace_range(s, visible, node(10001), M::toggle), O::limit_exceeded);
    EXPECT_EQ(select_workspace_range(s, visible, node(5), M::toggle), O::changed);
    EXPECT_FALSE(s.selected.contains(node(5)));
    // A toggle moves the anchor to the clicked node even when it takes that node out of the
    // selection.
    EXPECT_EQ(s.anchor, node(5));

    // A node that is not visible changes nothing.
    EXPECT_EQ(select_workspace_range(s, visible, WorkspaceNode{"/r", "hidden"}, M::replace), O::unchanged);
    EXPECT_EQ(workspace_selection_limit_text(), "Workspace selection is limited to 10000 items");
}

}  // namespace
}  // namespace quillmark
