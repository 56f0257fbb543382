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

// The panels' tinted rows and fills read reliably only with the thorough readings.
TEST(Workspace, FilterThenEnterOpensTheMatchingFile) {
    const ThoroughScreenReading thorough;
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

    // The filter's grey hint escapes OCR: the field is the view between the header's "Add…" button
    // and the panel's count line.
    std::optional<ScreenBox> add, count;
    wait_until(60s, [&] {
        const auto found =
            find_phrases_on_screen(editor.display.display(), {"1 roots", "roots", "Add"}, "screenshots/workspace.png");
        if (found[0].empty() || found[1].empty() || found[2].empty()) return false;
        count = found[1].front();
        add = found[2].front();
        return true;
    });
    ASSERT_TRUE(count.has_value()) << "the workspace panel should show its root";
    ASSERT_TRUE(find_text_on_screen(editor.display.display(), "alpha.txt", "screenshots/workspace.png"));
    ASSERT_TRUE(click_at(editor.environment, count->left + 40, (add->top + add->height + count->top) / 2));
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
        << "see screenshots/workspace-filtered.png";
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

// The first place below the menu bar where a phrase shows: the panel's own "Edit" and "Workspace"
// buttons lie under the menu bar's title of the same word and above the status bar's "Editable".
std::optional<ScreenBox> first_below_menu_bar(const std::vector<ScreenBox>& found) {
    constexpr int menu_bar_bottom = 30;
    std::optional<ScreenBox> below;
    for (const ScreenBox& box : found) {
        if (box.top > menu_bar_bottom && (!below || box.top < below->top)) below = box;
    }
    return below;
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
    const ThoroughScreenReading thorough;
    ScratchFolder folder;
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes) << "notes\n";
    const auto first = folder.path / "alpha-plan.txt";
    const auto second = folder.path / "beta-plan.txt";
    std::ofstream(first) << "alpha\n";
    std::ofstream(second) << "beta\n";
    const auto saved = folder.path / "plans.workspace";
    std::filesystem::create_directories("screenshots");
    const std::string png = "screenshots/project-panel.png";
    // Project Panel 1 is shown from the start, as a former run left it; the workspace is new.
    std::filesystem::create_directories(folder.path / "profile");
    std::ofstream(folder.path / "profile" / "settings.json") << R"({"project_panel_visible": [true, false, false]})";

    {
        EditorRun editor(folder.path, "projects", {notes.string()}, notes);
        ASSERT_TRUE(editor.window.has_value());
        const std::string& display = editor.display.display();
        ASSERT_TRUE(click_text_on_screen(display, editor.environment, "New project", png, 30s)) << "see " << png;
        // One reading finds both of the panel's menu buttons.
        std::optional<ScreenBox> edit, workspace;
        ASSERT_TRUE(wait_until(
            30s,
            [&] {
                const auto found = find_phrases_on_screen(display, {"Edit", "Workspace"}, png);
                edit = first_below_menu_bar(found[0]);
                workspace = first_below_menu_bar(found[1]);
                // A reading that misses the short "Edit" beside its dropdown
                // arrow: the button stands right after "Workspace" on its row.
                if (workspace && !edit) {
                    edit = ScreenBox{workspace->left + workspace->width + 24, workspace->top, 20, workspace->height};
                }
                return edit && workspace;
            }))
            << "see " << png;
        ASSERT_TRUE(click_at(editor.environment, edit->centre_x(), edit->centre_y()));
        // "Add Files from Directory…" also starts with "Add Files": once the menu shows, its third row
        // (after "Apply Name" and "Add Folder") is chosen by keys.
        ASSERT_TRUE(wait_until(30s, [&] { return find_text_on_screen(display, "Add Files", png).has_value(); }))
            << "see " << png;
        ASSERT_TRUE(press_keys(editor.environment, {"Down", "Down", "Down", "Return"}));
        ASSERT_TRUE(answer_file_dialog(editor, "Add files to project",
                                       "\"" + first.string() + "\" \"" + second.string() + "\""));
        ASSERT_TRUE(click_at(editor.environment, workspace->centre_x(), workspace->centre_y()));
        ASSERT_TRUE(click_text_on_screen(display, editor.environment, "Save Workspace", png, 30s)) << "see " << png;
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
    // The last word may run on in a reading ("beta-plan.tet"): the names are matched by their stems.
    EXPECT_TRUE(wait_until(
        60s,
        [&] {
            const auto found = find_phrases_on_screen(again.display.display(), {"alpha-plan", "beta-plan"}, png);
            return !found[0].empty() && !found[1].empty();
        }))
        << "see " << png;
    const auto result = again.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
