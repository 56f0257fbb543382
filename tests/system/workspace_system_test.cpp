// Folder as Workspace under Xvfb: `--workspace DIR` shows the folder's tree; a filter typed into
// "Quick open files…" leaves the matching file, and Enter on its row opens it in a tab. A Project
// Panel filled and saved through its own menus is back, files and all, after a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(Workspace, FilterThenEnterOpensTheMatchingFile) {
    ScratchFolder folder;
    const auto root = folder.path / "project";
    std::filesystem::create_directories(root / "docs");
    std::ofstream(root / "alpha.txt") << "alpha\n";
    std::ofstream(root / "beta.md") << "beta\n";
    const auto wanted = root / "docs" / "gamma-notes.txt";
    std::ofstream(wanted) << "gamma\n";

    EditorRun editor(folder.path, "workspace", {"--workspace", root.string()}, std::nullopt);
    // The window holds an untitled document: find it by the end of its title.
    const auto found = find_window_matching(editor.environment, "Quillmark \u2014 workspace$", 60s);
    ASSERT_TRUE(found) << "no main window";
    editor.window = std::stoul(*found);
    ASSERT_TRUE(focus_window(editor.display.display(), *editor.window, 30s));
    std::filesystem::create_directories("screenshots");

    // The panel counts its one root and lists its files; the filter field takes the typing.
    ASSERT_TRUE(editor.wait_for_probe(60s, [](const WindowProbe& p) {
        return probe_shows(p, "workspace_status", "1 roots") && probe_shows(p, "workspace_rows", "alpha.txt");
    })) << "the workspace panel should show its root";
    ASSERT_TRUE(editor.click_widget(*editor.window, "workspace_filter"));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "gamma"}, editor.environment, 30s).status, 0);
    // Once the filter applies the list holds one row, the match (shown by a shortened path).
    std::string rows;
    ASSERT_TRUE(wait_until(60s,
                           [&] {
                               const auto probe = read_window_probe(editor.environment);
                               const auto found = probe ? probe->find("workspace_rows") : WindowProbe::const_iterator{};
                               rows = probe && found != probe->end() ? found->second : "";
                               return rows.find("gamma-notes.txt") != std::string::npos &&
                                      rows.find(" | ") == std::string::npos;
                           }))
        << "the workspace rows are \"" << rows << "\"";
    ASSERT_TRUE(press_keys(editor.environment, {"Tab", "Return"}));
    EXPECT_TRUE(find_window(editor.display.display(), wanted.string() + " \u2014 Quillmark \u2014 workspace", 30s))
        << "the matching file should open";
    // The opened file's row is selected now, and its label says so.
    EXPECT_TRUE(wait_until(30s, [&] {
        const auto probe = read_window_probe(editor.environment);
        const auto found = probe ? probe->find("workspace_rows") : WindowProbe::const_iterator{};
        rows = probe && found != probe->end() ? found->second : "";
        return rows.find("Selected, ") != std::string::npos;
    })) << rows;
    EXPECT_NE(rows.find("gamma-notes.txt"), std::string::npos) << rows;

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

// Types a path into the file dialog of that title and accepts it.
bool answer_file_dialog(const EditorRun& editor, const std::string& title, const std::string& typed) {
    const auto dialog = find_window(editor.display.display(), title, 30s);
    if (!dialog || !focus_window(editor.display.display(), *dialog, 30s)) return false;
    return press_keys(editor.environment, {"ctrl+a"}) &&
           run({"xdotool", "type", "--delay", "20", typed}, editor.environment, 60s).status == 0 &&
           press_keys(editor.environment, {"Return"}) &&
           wait_until(30s, [&] { return !find_window(editor.display.display(), title, 0ms); });
}

TEST(Workspace, SavedProjectPanelIsBackAfterARestart) {
    ScratchFolder folder;
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes) << "notes\n";
    const auto first = folder.path / "alpha-plan.txt";
    const auto second = folder.path / "beta-plan.txt";
    std::ofstream(first) << "alpha\n";
    std::ofstream(second) << "beta\n";
    const auto saved = folder.path / "plans.workspace";
    // Project Panel 1 is shown from the start, as a former run left it; the workspace is new.
    std::filesystem::create_directories(folder.path / "profile");
    std::ofstream(folder.path / "profile" / "settings.json") << R"({"project_panel_visible": [true, false, false]})";

    {
        EditorRun editor(folder.path, "projects", {notes.string()}, notes);
        ASSERT_TRUE(editor.window.has_value());
        ASSERT_TRUE(editor.click_widget(*editor.window, "project_new_project", "New project"));
        ASSERT_TRUE(editor.click_widget(*editor.window, "project_edit_menu"));
        // "Add Files from Directory…" also starts with "Add Files": once the menu shows, its third row
        // (after "Apply Name" and "Add Folder") is chosen by keys.
        ASSERT_TRUE(editor.wait_for_probe(30s, [](const WindowProbe& p) {
            return probe_shows(p, "menu", "Add Files");
        })) << "the panel's Edit menu should open";
        ASSERT_TRUE(press_keys(editor.environment, {"Down", "Down", "Down", "Return"}));
        ASSERT_TRUE(answer_file_dialog(editor, "Add files to project",
                                       "\"" + first.string() + "\" \"" + second.string() + "\""));
        ASSERT_TRUE(editor.click_widget(*editor.window, "project_workspace_menu"));
        ASSERT_TRUE(click_menu_row(editor.environment, "Save Workspace"));
        ASSERT_TRUE(answer_file_dialog(editor, "Save Project Panel 1 workspace", saved.string()));
        ASSERT_TRUE(wait_until(30s, [&] { return std::filesystem::exists(saved); }));
        const auto result = editor.close();
        EXPECT_EQ(result.status, 0) << result.err;
    }
    const auto read = run({QM_INSPECT_BINARY, "project", "read", saved.string()}, {}, 30s);
    ASSERT_EQ(read.status, 0) << read.err;
    for (const auto& file : {first, second}) {
        EXPECT_NE(read.out.find("\"path\":\"" + std::filesystem::canonical(file).string() + "\""), std::string::npos)
            << read.out;
    }

    EditorRun again(folder.path, "projects", {notes.string()}, notes);
    ASSERT_TRUE(again.window.has_value());
    EXPECT_TRUE(again.wait_for_probe(60s, [](const WindowProbe& p) {
        return probe_shows(p, "project_rows", "alpha-plan.txt") && probe_shows(p, "project_rows", "beta-plan.txt");
    })) << "Project Panel 1 should list both files again";
    const auto result = again.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
