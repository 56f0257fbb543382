// The window-thread rules of Folder as Workspace on real folders: opening, adding, removing and
// closing roots with their texts, stale runs, the selection and expansion carried over a run, the
// saved tree state and the change reports of the watcher.
#include "quillmark/workspace/workspace_state.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "quillmark/workspace/workspace_rows.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Runs the effects' indexing run to its end and applies its events, as the window does.
WorkspaceEffects finish_run(WorkspaceModel& model, const WorkspaceEffects& started,
                            const WorkspaceTreeState& saved = {}) {
    EXPECT_TRUE(started.run);
    auto [sender, receiver] = make_channel<WorkspaceIndexEvent>(unbounded);
    // The run keeps the cancel flag and generation it was started with, so a caller can also play
    // a superseded run to its end and see that the model ignores it.
    run_workspace_indexing(started.run->roots, started.run->cancel, started.run->generation, std::move(sender));
    // Each event overwrites the effects of the one before, so the caller gets those of the closing
    // event, where the report and any queued run are found.
    WorkspaceEffects last;
    while (auto event = receiver.recv()) last = apply_workspace_index_event(model, std::move(*event), saved);
    return last;
}

// A folder tree with six entries: src, docs and top.txt, then two files in src and one in docs.
// The item counts in the status texts below rest on this. The root is kept in its canonical form,
// which is how the model stores roots, while dir.path() gives the spelling the scratch folder came
// with.
struct Tree {
    ScratchDir dir;
    fs::path root;
    Tree() {
        dir.write("src/main.c", "");
        dir.write("src/util.c", "");
        dir.write("docs/readme.md", "");
        dir.write("top.txt", "");
        root = fs::canonical(dir.path());
    }
};

TEST(WorkspaceState, SetRootsCanonicalisesKeepsFirstPlaceAndReportsOnlyTheRun) {
    Tree a, b;
    WorkspaceModel model;
    model.filter = "old";
    // The first and third paths are the same folder in two spellings. Once resolved the list reads
    // a, b, a, and the second a is dropped.
    const std::vector<fs::path> folders{a.dir.path() / "src" / "..", b.root, a.root};
    const WorkspaceEffects effects = set_workspace_roots(model, folders);
    EXPECT_EQ(model.roots, (std::vector<fs::path>{a.root, b.root}));
    EXPECT_EQ(model.filter, "");
    EXPECT_TRUE(model.indexing);
    // The count is taken after repeats are dropped: 2, though three paths were given.
    EXPECT_EQ(model.status, "Indexing 2 roots");
    EXPECT_EQ(effects.report, "Indexing workspace roots");
    EXPECT_EQ(effects.panel_visible, true);
    EXPECT_TRUE(effects.monitor);
    // An empty relative path stands for the root itself, so new roots start out expanded.
    EXPECT_TRUE(model.expanded.contains({a.root, {}}));
    EXPECT_TRUE(model.expanded.contains({b.root, {}}));
    EXPECT_FALSE(set_workspace_roots(model, {}).run);  // nothing given: nothing changes
    EXPECT_EQ(model.roots.size(), 2u);
}

TEST(WorkspaceState, OnlyTheNewestRunIsAppliedAndCloseMakesEveryRunStale) {
    Tree a, b;
    WorkspaceModel model;
    const WorkspaceEffects first = set_workspace_roots(model, std::vector<fs::path>{a.root});
    const WorkspaceEffects second = set_workspace_roots(model, std::vector<fs::path>{b.root});
    // Starting the second run sets the first one's cancel flag. The flag asks the old run to stop,
    // and the generation keeps out whatever it still sends.
    EXPECT_TRUE(first.run->cancel->load());
    // The first run's messages come late and change nothing.
    finish_run(model, first);
    EXPECT_TRUE(model.index.empty());
    // The model is still waiting for the second run, so the end of the stale one must not clear
    // this.
    EXPECT_TRUE(model.indexing);
    const WorkspaceEffects done = finish_run(model, second);
    EXPECT_EQ(done.report, "Workspace ready: 1 roots, 6 items");
    EXPECT_EQ(model.status, "1 roots, 6 items, 0 skipped · Watching");
    ASSERT_EQ(model.index.size(), 1u);
    // Setting roots replaces the earlier ones, so only b is indexed.
    EXPECT_EQ(model.index[0].root, b.root);

    const WorkspaceEffects third = refresh_workspace(model);
    const WorkspaceEffects closed = close_folder_workspace(model);
    EXPECT_EQ(closed.report, "Workspace closed");
    EXPECT_EQ(closed.panel_visible, false);
    EXPECT_TRUE(third.run->cancel->load());
    // The run from the refresh ends after the workspace was closed. Its events must not bring back
    // an index or change the closed status.
    finish_run(model, third);
    EXPECT_TRUE(model.index.empty());
    EXPECT_FALSE(model.indexing);
    EXPECT_EQ(model.status, "No folder open");
    EXPECT_EQ(refresh_workspace(model).report, "No workspace folder to refresh");
}

TEST(WorkspaceState, AddRootTexts) {
    Tree a, b;
    ScratchDir other;
    const auto file = other.write("file.txt", "");
    WorkspaceModel model;
    model.filter = "kept?";
    // No path at all means that nothing was chosen, which is passed over without a report.
    EXPECT_FALSE(add_workspace_root(model, std::nullopt).report);
    EXPECT_EQ(add_workspace_root(model, file).report, "Workspace root is not a directory: " + file.string());
    const WorkspaceEffects added = add_workspace_root(model, a.root);
    EXPECT_EQ(added.report, "Added workspace root: " + a.root.string());
    EXPECT_EQ(model.filter, "");  // the first root clears the filter
    finish_run(model, added);
    model.filter = "kept";
    // By now a root is open, so adding another one leaves the filter alone, unlike the first
    // addition.
    finish_run(model, add_workspace_root(model, b.root));
    EXPECT_EQ(model.filter, "kept");
    // The root is collapsed first so that adding it again can be seen to expand it.
    model.expanded.erase({a.root, {}});
    // The path goes through docs and back, so it is recognised as open only after it has been
    // resolved. No run is needed; the panel is shown and the root expanded.
    const WorkspaceEffects again = add_workspace_root(model, a.dir.path() / "docs" / "..");
    EXPECT_EQ(again.report, "Workspace root already open: " + a.root.string());
    EXPECT_FALSE(again.run);
    EXPECT_EQ(again.panel_visible, true);
    EXPECT_TRUE(model.expanded.contains({a.root, {}}));
}

TEST(WorkspaceState, RemoveRootsTextsAndSelectionRepair) {
    Tree a, b, c;
    WorkspaceModel model;
    finish_run(model, set_workspace_roots(model, std::vector<fs::path>{a.root, b.root, c.root}));
    // The fields are anchor, focus and the selected set. Both single nodes lie in the root about
    // to be removed, so both have to be replaced.
    model.selection = {WorkspaceNode{a.root, "top.txt"},
                       WorkspaceNode{a.root, "top.txt"},
                       {{a.root, "top.txt"}, {b.root, "src"}, {b.root, "top.txt"}}};
    // With no paths the call only reports, and the three roots stay.
    EXPECT_EQ(remove_workspace_roots(model, {}, 0).report, "No selected workspace roots to remove");
    const WorkspaceEffects one = remove_workspace_roots(model, std::vector<fs::path>{a.root}, 0);
    EXPECT_EQ(one.report, "Removed 1 workspace root");
    EXPECT_TRUE(one.save_tree_state);
    EXPECT_EQ(model.roots, (std::vector<fs::path>{b.root, c.root}));
    // The focus goes to the first node left in the set, where src comes before top.txt, and the
    // anchor follows it.
    EXPECT_EQ(model.selection.focus, (WorkspaceNode{b.root, "src"}));
    EXPECT_EQ(model.selection.anchor, model.selection.focus);
    EXPECT_EQ(model.selection.selected.size(), 2u);
    // The number in the text is that of the paths given, two here, although one of them is not a
    // root. The 3 is handed in by the caller and only repeated. Root c is still open afterwards.
    EXPECT_EQ(remove_workspace_roots(model, std::vector<fs::path>{b.root, fs::path("/not/a/root")}, 3).report,
              "Removed 2 workspace roots; 3 omitted by the safety limit");
    // Removing the last root closes the workspace, so the report is the closing text and not a
    // count.
    const WorkspaceEffects last = remove_workspace_roots(model, std::vector<fs::path>{c.root}, 0);
    EXPECT_EQ(last.report, "Workspace closed");
    EXPECT_TRUE(model.roots.empty());
}

TEST(WorkspaceState, RefreshCarriesSelectionAndRestoresSavedTreeState) {
    Tree a;
    WorkspaceTreeState saved;
    saved.roots.push_back({a.root, {"src", "top.txt", "gone"}});  // root collapsed, a file and a missing path
    saved.selected = SavedWorkspaceNode{a.root, "src/util.c"};
    WorkspaceModel model;
    // The saved state is used on the first run for this root. It replaces the default of an
    // expanded root, and top.txt and gone fall away because only folders that exist can be
    // expanded.
    finish_run(model, set_workspace_roots(model, std::vector<fs::path>{a.root}), saved);
    EXPECT_EQ(model.expanded, (WorkspaceNodeSet{{a.root, "src"}}));
    EXPECT_EQ(model.selection.selected, (WorkspaceNodeSet{{a.root, "src/util.c"}}));
    EXPECT_EQ(model.selection.focus, (WorkspaceNode{a.root, "src/util.c"}));

    // A later run keeps what still exists and moves the focus off a deleted file.
    model.selection = {WorkspaceNode{a.root, "src/util.c"},
                       WorkspaceNode{a.root, "src/util.c"},
                       {{a.root, "src/util.c"}, {a.root, "top.txt"}}};
    fs::remove(a.root / "src" / "util.c");
    // The saved state is passed in again and still names src/util.c, but a later run works from
    // the model's own selection.
    finish_run(model, refresh_workspace(model), saved);
    EXPECT_EQ(model.selection.selected, (WorkspaceNodeSet{{a.root, "top.txt"}}));
    // The focused file is gone, so focus and anchor both move to the node that is still selected.
    EXPECT_EQ(model.selection.focus, (WorkspaceNode{a.root, "top.txt"}));
    EXPECT_EQ(model.selection.anchor, model.selection.focus);

    // A saved node that no longer exists selects nothing on the first run.
    WorkspaceModel fresh;
    // A new model takes up the saved selection, but src/util.c was deleted above, so neither
    // selection nor focus is set.
    finish_run(fresh, set_workspace_roots(fresh, std::vector<fs::path>{a.root}), saved);
    EXPECT_TRUE(fresh.selection.selected.empty());
    EXPECT_FALSE(fresh.selection.focus);
}

TEST(WorkspaceState, SaveTreeStateRoundTripsThroughTheSettingsGroup) {
    Tree a;
    WorkspaceModel model;
    finish_run(model, set_workspace_roots(model, std::vector<fs::path>{a.root}));
    model.expanded.insert({a.root, "src"});
    model.selection = {std::nullopt, WorkspaceNode{a.root, "docs"}, {{a.root, "src/main.c"}}};
    WorkspaceTreeState saved;
    // The first entry is an outdated one for the open root and must be replaced; the second
    // belongs to a root that is not open and must survive the save.
    saved.roots.push_back({a.root, {"old"}});
    saved.roots.push_back({"/elsewhere", {""}});
    save_workspace_tree_state(model, saved);
    ASSERT_EQ(saved.roots.size(), 2u);
    // The entry for a was first. It is taken out and added again at the end, so the other root
    // moves up.
    EXPECT_EQ(saved.roots[0].root, "/elsewhere");
    EXPECT_EQ(saved.roots[1].root, a.root);
    // The empty text stands for the root itself being expanded.
    EXPECT_EQ(saved.roots[1].expanded, (std::vector<std::string>{"", "src"}));
    EXPECT_EQ(saved.selected, (SavedWorkspaceNode{a.root, "src/main.c"}));  // the focus is not selected

    WorkspaceModel again;
    finish_run(again, set_workspace_roots(again, std::vector<fs::path>{a.root}), saved);
    // Expansion and selected set come back as they were. The focus is not compared, since it stood
    // on docs and a node outside the selection is not saved.
    EXPECT_EQ(again.expanded, model.expanded);
    EXPECT_EQ(again.selection.selected, model.selection.selected);
}

TEST(WorkspaceState, RelativePathTextForms) {
    // The empty text is valid because it names the root. The others fail on an empty name, a
    // leading or trailing slash, a dot name, a colon, a control character or a backslash.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"", true},       {"a/b", true},     {"a//b", false}, {"/a", false},   {"a/", false},
                 {"a/./b", false}, {"a/../b", false}, {"a:b", false},  {"a\tb", false}, {"a\\b", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(relative_path_from_text(c.text).has_value(), c.valid);
    }
    std::string deep;
    for (int i = 0; i < 257; ++i) deep += "d/";
    // Without its last slash the text holds exactly 257 names, one too many. Cutting two
    // characters from the front, as the table does, takes away one name and leaves 256.
    deep.pop_back();
    // This is the other direction, from path to text. A path with no portable form gives no text
    // instead of an altered one: the byte FF is not valid UTF-8, and 4097 letters are refused for
    // their length although they make a single name.
    const struct {
        std::string path;
        std::optional<std::string> text;
    } forms[] = {
        {"a/b", "a/b"},
        {"", ""},
        {"bad\xff", std::nullopt},
        {"/abs/a", std::nullopt},
        {"a/../b", std::nullopt},
        {"./a", std::nullopt},
        {"a:b/c", std::nullopt},
        {"a\\b", std::nullopt},
        {"c\x7f", std::nullopt},
        {"c\xc2\x80", std::nullopt},  // U+0080 is a control character too
        {"caf\xc3\xa9/x", "caf\xc3\xa9/x"},
        {deep.substr(2), deep.substr(2)},  // 256 names
        {deep, std::nullopt},
        {std::string(4097, 'n'), std::nullopt},
    };
    for (const auto& c : forms) {
        // The trace is cut to 40 characters because the longest path has 4097.
        SCOPED_TRACE(c.path.substr(0, 40));
        EXPECT_EQ(portable_relative_path(c.path), c.text);
    }
}

// Each stored root becomes the newest entry with its own expanded folders; older entries of the
// same root go, and only the newest 64 roots are kept.
TEST(WorkspaceState, StoringARootKeepsItsExpandedFoldersNewestLast) {
    // /w/ab begins with the same letters as /w/a but is another root, so its folder x must not end
    // up in the entry for /w/a.
    const WorkspaceNodeSet expanded = {{"/w/a", ""},        {"/w/a", "src"}, {"/w/a", "bad\xff"},
                                       {"/w/a", "src/lib"}, {"/w/ab", "x"},  {"/w/b", "y"}};
    std::vector<SavedWorkspaceRootState> roots = {{"/w/a", {"old"}}, {"/w/b", {}}};
    store_workspace_root_state(roots, "/w/a", expanded);
    ASSERT_EQ(roots.size(), 2u);
    // Storing /w/a removes its older entry and adds the new one at the end, which leaves /w/b in
    // front.
    EXPECT_EQ(roots[0].root, "/w/b");
    EXPECT_EQ(roots[1].root, "/w/a");
    // The path with the byte FF has no text and is left out without failing the others.
    EXPECT_EQ(roots[1].expanded, (std::vector<std::string>{"", "src", "src/lib"}));

    // A relative or empty root is not stored, so the list stays at two entries.
    store_workspace_root_state(roots, "relative/root", expanded);
    store_workspace_root_state(roots, "", expanded);
    EXPECT_EQ(roots.size(), 2u);

    // The 70 new roots make 72 entries with the two already there. The 8 oldest go, which are
    // /w/b, /w/a and /r0 to /r5, so /r6 is now the first.
    for (int i = 0; i < 70; ++i) store_workspace_root_state(roots, "/r" + std::to_string(i), expanded);
    ASSERT_EQ(roots.size(), 64u);
    EXPECT_EQ(roots.front().root, "/r6");
    EXPECT_EQ(roots.back().root, "/r69");
    // No node in the set belongs to this root; it is stored all the same, with nothing expanded.
    EXPECT_TRUE(roots.back().expanded.empty());

    // At most 4,096 texts; paths that have no text do not count.
    WorkspaceNodeSet many = {{"/m", "bad\xff"}};
    // Starting at 10000 gives the numbers equal width, so the order of the set is the order of the
    // numbers.
    for (int i = 0; i < 5000; ++i) many.insert({"/m", "f" + std::to_string(10000 + i)});
    store_workspace_root_state(roots, "/m", many);
    EXPECT_EQ(roots.back().expanded.size(), 4096u);
    // The path without a text sorts before the f names but takes up no place, so the 4,096 kept
    // texts run from f10000 to f14095.
    EXPECT_EQ(roots.back().expanded.front(), "f10000");
}

TEST(WorkspaceState, ChangesInsideARootRefreshOrQueueWholeComponentsOnly) {
    ScratchDir base;
    base.write("ab/x.txt", "");
    base.write("a/y.txt", "");
    const fs::path root = fs::canonical(base / "a");
    WorkspaceModel model;
    // This run is left unfinished for now, so the changes below reach a model that is still
    // indexing.
    const WorkspaceEffects started = set_workspace_roots(model, std::vector<fs::path>{root});
    // A sibling whose name only begins with the root's is not inside it.
    EXPECT_FALSE(apply_workspace_changes(model, std::vector<fs::path>{fs::canonical(base / "ab") / "x.txt"}).run);
    EXPECT_FALSE(model.reindex_pending);
    // A change inside the root during a run starts no second run; it only marks that one is due,
    // and several changes would share that mark.
    EXPECT_FALSE(apply_workspace_changes(model, std::vector<fs::path>{root / "y.txt"}).run);
    EXPECT_TRUE(model.reindex_pending);
    EXPECT_EQ(model.status, "Changes detected; refresh queued…");
    // The end of the run starts the queued one.
    const WorkspaceEffects ended = finish_run(model, started);
    // The queued run comes with the effects of the finished event, and the mark is cleared as it
    // is handed out. The caller has to start it, as the next call does.
    ASSERT_TRUE(ended.run);
    EXPECT_FALSE(model.reindex_pending);
    // This run must end first, since a change that comes while indexing is only queued and the
    // next check expects a run at once.
    finish_run(model, ended);
    // A changed folder that holds the root refreshes too.
    const WorkspaceEffects refreshed = apply_workspace_changes(model, std::vector<fs::path>{base.path()});
    EXPECT_TRUE(refreshed.run);
    // The first path is tested for lying in the second. Whole names are compared, so /ab is not
    // within /a despite the shared letters.
    EXPECT_TRUE(path_within("/a/b", "/a"));
    EXPECT_FALSE(path_within("/ab", "/a"));
}

}  // namespace
}  // namespace quillmark
