// Node lookups, visible rows, moves and the directory import of project workspaces, over real
// files and folders.
#include "quillmark/project_workspace/project_tree.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include <fmt/format.h>

#include "test_paths.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

ProjectItem folder(std::string name, std::vector<ProjectItem> children = {}) {
    return {ProjectFolder{std::move(name), std::move(children)}};
}
ProjectItem file(const fs::path& path) { return {ProjectFile{path.native()}}; }

// Compares errors by the text a user would see, so a change of wording shows up in these tests.
std::string error_kind(const ProjectWorkspaceError& error) { return project_error_text(error); }

TEST(ProjectTree, RowsFollowExpansionAndFilePresence) {
    ScratchDir dir;
    const auto present = dir.write("here.txt", "");
    ProjectWorkspace workspace;
    workspace.projects = {{"One", {folder("F", {file(present)}), file(dir / "gone.txt"), file(dir.path())}},
                          {"Two", {}}};
    // The second argument lists the expanded nodes, and {0, {}} is the first project itself. That
    // gives "One", its three items and "Two". The file inside F gets no row because F is closed.
    const auto rows = project_tree_rows(workspace, {{0, {}}});
    ASSERT_EQ(rows.size(), 5u);
    // Projects and folders report true for present; only file rows depend on what is on disk.
    const struct {
        std::string label;
        std::size_t depth;
        ProjectRowKind kind;
        bool present;
    } expected[] = {{"One", 0, ProjectRowKind::project, true},
                    {"F", 1, ProjectRowKind::folder, true},
                    {"gone.txt", 1, ProjectRowKind::file, false},
                    {dir.path().filename().string(), 1, ProjectRowKind::file, false},  // a folder is no file
                    {"Two", 0, ProjectRowKind::project, true}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].label, expected[i].label);
        EXPECT_EQ(rows[i].depth, expected[i].depth);
        EXPECT_EQ(rows[i].kind, expected[i].kind);
        EXPECT_EQ(rows[i].file_present, expected[i].present);
    }
    // A node is a project index followed by child indexes: gone.txt is item 1 of project 0.
    EXPECT_EQ(rows[2].node, (ProjectNodePath{0, {1}}));
    // Opening F, at {0, {0}}, adds the row for here.txt.
    EXPECT_EQ(project_tree_rows(workspace, {{0, {}}, {0, {0}}}).size(), 6u);
    EXPECT_EQ(find_project_item(workspace.projects, {0, {0, 0}})->file_path, present);
    EXPECT_FALSE(find_project_item(workspace.projects, {0, {1, 0}}));  // below a file
    EXPECT_FALSE(find_project_item(workspace.projects, {2, {}}));
}

TEST(ProjectTree, TargetsAndMoves) {
    ProjectWorkspace workspace;
    workspace.projects = {{"P", {file("/a"), file("/b"), folder("F", {file("/c")})}}, {"Q", {}}};
    // The first item exists but is a file and cannot hold others; index 7 points at nothing. The
    // two get different errors.
    EXPECT_EQ(error_kind(resolve_add_target(workspace.projects, {0, {0}}).error()),
              "files and folders can only be added below a project or virtual folder");
    EXPECT_EQ(error_kind(resolve_add_target(workspace.projects, {0, {7}}).error()),
              "the selected project item no longer exists");
    // The result points to the list new items go into, here F's own children.
    EXPECT_EQ((*resolve_add_target(workspace.projects, {0, {2}}))->size(), 1u);

    // false moves up and true moves down. In the second call /c is the only child of F, so it is
    // at both edges: a move stays among siblings and does not lift an item out of its folder.
    EXPECT_EQ(error_kind(move_project_item(workspace, {0, {}}, false).error()),
              "the project item is already at that edge");
    EXPECT_EQ(error_kind(move_project_item(workspace, {0, {2, 0}}, true).error()),
              "the project item is already at that edge");
    EXPECT_FALSE(workspace.dirty);
    // /b changes places with /a, and the returned path says where the moved item is now, so a
    // selection can follow it.
    const auto moved = move_project_item(workspace, {0, {1}}, false);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, (ProjectNodePath{0, {0}}));
    EXPECT_EQ(workspace.projects[0].items[0].file()->path(), "/b");
    EXPECT_TRUE(workspace.dirty);
    // An empty item path moves the whole project. P is at index 1 from here on, which is why the
    // removal below uses {1, {2}}.
    EXPECT_EQ(*move_project_item(workspace, {0, {}}, true), (ProjectNodePath{1, {}}));
    EXPECT_EQ(workspace.projects[1].name, "P");

    // Files come in tree order, depth first, so the list shows the earlier move as well.
    EXPECT_EQ(collect_project_files(workspace.projects), (std::vector<fs::path>{"/b", "/a", "/c"}));
    // Removes folder F together with the /c inside it.
    ASSERT_TRUE(remove_project_node(workspace.projects, {1, {2}}));
    EXPECT_EQ(collect_project_files(workspace.projects), (std::vector<fs::path>{"/b", "/a"}));
    EXPECT_TRUE(collect_project_files({{"E", {folder("only")}}}).empty());
}

// Folders come before files, and files are sorted by name. The link points to a folder but is
// listed as a file and not entered, so deep.txt is imported once and a link to a parent folder
// could not cause an endless walk.
TEST(ProjectTree, ImportSortsSkipsHiddenAndTakesLinksAsFiles) {
    ScratchDir dir;
    dir.write("root/b.txt", "");
    dir.write("root/A.txt", "");
    dir.write("root/z/deep.txt", "");
    dir.write("root/.hidden", "");
    dir.write("root/.git/config", "");
    fs::create_directory_symlink(dir / "root" / "z", dir / "root" / "link");
    std::uint64_t counter = 0;
    const auto imported = import_project_directory(dir / "root", counter);
    ASSERT_TRUE(imported);
    const ProjectFolder& top = *imported->folder();
    EXPECT_EQ(top.name, "root");
    // z, A.txt, b.txt and link. The hidden file and the .git folder with its contents are left
    // out, and the counter below shows that they are not counted either.
    ASSERT_EQ(top.children.size(), 4u);
    EXPECT_EQ(top.children[0].folder()->name, "z");
    EXPECT_EQ(top.children[1].file()->path(), dir / "root" / "A.txt");
    EXPECT_EQ(top.children[2].file()->path(), dir / "root" / "b.txt");
    EXPECT_EQ(top.children[3].file()->path(), dir / "root" / "link");
    EXPECT_EQ(counter, 6u);  // two folders, four files
    // A missing folder is an I/O error. Only the start of the text is compared, as the rest
    // depends on the system.
    std::uint64_t none = 0;
    EXPECT_TRUE(error_kind(import_project_directory(dir / "missing", none).error())
                    .starts_with("project workspace I/O failed: "));
}

TEST(ProjectTree, ImportRefusesMoreThanTheEntryLimitAndMoreThanSixtyFourLevels) {
    ScratchDir dir;
    // The counter carries over from the caller: starting it 10 below the limit leaves room for
    // the folder itself and 9 files, the same edge as 99,999 files from 0.
    const fs::path many = dir / "many";
    fs::create_directory(many);
    for (int i = 0; i < 9; ++i) std::ofstream(many / fmt::format("{}", i));
    std::uint64_t counter = project_workspace_max_entries - 10;
    EXPECT_TRUE(import_project_directory(many, counter));
    EXPECT_EQ(counter, project_workspace_max_entries);
    std::ofstream(many / "one-more");
    // The call above moved the counter up to the limit, so it is set back. The tenth file then
    // makes one entry too many.
    counter = project_workspace_max_entries - 10;
    EXPECT_EQ(error_kind(import_project_directory(many, counter).error()),
              "recursive project import exceeded 100000 entries");

    // Below "deep" there are 64 nested folders named d. An import that starts at the first d has
    // exactly 64 levels, as the imported folder counts itself; starting at "deep" makes 65.
    fs::path deep = dir / "deep";
    for (int i = 0; i < 64; ++i) deep /= "d";
    fs::create_directories(deep);
    counter = 0;
    EXPECT_TRUE(import_project_directory(dir / "deep" / "d", counter));  // 64 levels
    counter = 0;
    EXPECT_EQ(error_kind(import_project_directory(dir / "deep", counter).error()),
              "project workspace folder nesting exceeds 64 levels");
    counter = 0;
    // The third argument is the level the import starts at. The tree that just fitted by default
    // no longer does when it starts further down.
    EXPECT_EQ(error_kind(import_project_directory(dir / "deep" / "d", counter, 2).error()),
              "project workspace folder nesting exceeds 64 levels");
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// A new project is refused once the workspace holds the entries it can still be saved with.
TEST(ProjectTree, ANewProjectFitsTheEntryLimitOrIsRefused) {
    ProjectWorkspace workspace;
    // 99,998 projects and one folder make 99,999 entries, so there is room for exactly one more.
    // The folder matters: a check that counted projects alone would let the second append through.
    workspace.projects.resize(project_workspace_max_entries - 2, Project{"p", {}});
    workspace.projects.back().items.push_back(ProjectItem{ProjectFolder{"f", {}}});
    const auto index = append_new_project(workspace);
    ASSERT_TRUE(index);
    EXPECT_EQ(*index, project_workspace_max_entries - 2);
    EXPECT_EQ(workspace.projects.back().name, "New Project");
    EXPECT_TRUE(workspace.projects.back().items.empty());
    EXPECT_TRUE(workspace.dirty);
    // The full workspace can still be turned into text, so the limit for appending agrees with the
    // one for saving.
    EXPECT_TRUE(project_workspace_text(workspace.projects, "/w/a.workspace"));

    // Cleared so that the last check can tell whether the refused call marks the workspace as
    // changed.
    workspace.dirty = false;
    const auto refused = append_new_project(workspace);
    ASSERT_FALSE(refused);
    EXPECT_EQ(project_error_text(refused.error()), "project workspace exceeds 100000 projects and entries");
    EXPECT_EQ(workspace.projects.size(), project_workspace_max_entries - 1);
    EXPECT_FALSE(workspace.dirty);
}

}  // namespace
}  // namespace quillmark
