// Crash recovery end to end: text typed into a file-backed tab of the built program is kept in a
// recovery snapshot while it runs; after SIGKILL the snapshot is what the next start offers, and a
// start that neither restores nor discards it leaves it for the one after; a click on "Restore with
// current tabs" brings an untitled and a file-backed tab back with what was typed, and a SIGKILL
// at any step of that restore leaves one snapshot to offer, not two.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quillmark/sessions/session_file.hpp"
#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

std::optional<RecoverySession> snapshot_in(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".json") continue;
        if (auto read = read_recovery_session_file(entry.path())) return *read;
    }
    return std::nullopt;
}

// A profile and a saved notes.txt on a virtual display, and the command that opens the file in it.
struct RecoveryRun {
    explicit RecoveryRun(const std::string& title_add)
        : profile(folder.path / "profile"),
          notes(folder.path / "notes.txt"),
          environment(program_environment(folder.path / "home", &display)),
          command{QUILLMARK_BINARY, "-multiInst", "-settingsDir=" + profile.string(), "-titleAdd=" + title_add,
                  notes.string()},
          title(notes.string() + " \u2014 Quillmark \u2014 " + title_add) {
        std::filesystem::create_directories(folder.path / "home");
        std::filesystem::create_directories(profile);
        std::ofstream(notes) << "on disk\n";
    }
    ScratchFolder folder;
    std::filesystem::path profile;
    std::filesystem::path notes;
    VirtualDisplay display;
    std::map<std::string, std::string> environment;
    std::vector<std::string> command;
    std::string title;
};

// Types into notes.txt, then into a new untitled tab, waits for the snapshot of both and kills
// the program.
void crash_with_two_typed_tabs(RecoveryRun& state) {
    Process crashed(state.command, state.environment);
    const auto window = find_window(state.display.display(), state.title, 30s);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(focus_window(state.display.display(), *window, 30s));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "typed "}, state.environment, 30s).status, 0);
    ASSERT_TRUE(press_keys(state.environment, {"ctrl+n"}));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "draft"}, state.environment, 30s).status, 0);
    ASSERT_TRUE(wait_until(60s, [&] {
        const auto snapshot = snapshot_in(state.profile / "recovery");
        return snapshot && snapshot->documents.size() == 2 && snapshot->documents[0].text == "typed on disk\n" &&
               snapshot->documents[1].text == "draft";
    }));
}  // SIGKILL

// Where the recovery bar shows "Restore with current tabs", once it does.
std::optional<ScreenBox> restore_button(const VirtualDisplay& display, const std::string& png) {
    std::filesystem::create_directories("screenshots");
    std::optional<ScreenBox> restore;
    wait_until(60s, [&] {
        restore = find_text_on_screen(display.display(), "Restore with current tabs", png);
        return restore.has_value();
    });
    return restore;
}

TEST(Recovery, TypedTextSurvivesSigkillAndIsOfferedAtTheNextStart) {
    RecoveryRun run_state("Recovery");
    auto& [folder, profile, notes, display, environment, command, title] = run_state;
    auto crashed = std::make_unique<Process>(command, environment);
    const auto window = find_window(display.display(), title, 30s);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    ASSERT_EQ(run({"xdotool", "type", "typed "}, environment, 10s).status, 0);

    // Written one snapshot interval after the typing stops.
    const bool written = wait_until(60s, [&] {
        const auto snapshot = snapshot_in(profile / "recovery");
        return snapshot && snapshot->documents.size() == 1 && snapshot->documents[0].text == "typed on disk\n";
    });
    ASSERT_TRUE(written);
    crashed.reset();  // SIGKILL: no exit steps run

    const auto discover = [&] {
        return run({QM_INSPECT_BINARY, "recovery", "discover", "--settings-dir", profile.string()}, environment, 30s);
    };
    const auto found = discover();
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("\"documents\":1,\"unsaved\":1}"), std::string::npos) << found.out;

    // The next start offers it; closing without a choice keeps it for the start after.
    {
        Process next(command, environment);
        const auto shown = find_window(display.display(), title, 30s);
        ASSERT_TRUE(shown.has_value());
        EXPECT_TRUE(request_window_close(display.display(), *shown));
        const auto ended = next.wait(30s);
        EXPECT_EQ(ended.status, 0) << ended.err;
    }
    EXPECT_EQ(discover().out, found.out);
}

TEST(Recovery, RestoreClickBringsBackTypedUntitledAndFileTabs) {
    RecoveryRun run_state("Restore");
    auto& [folder, profile, notes, display, environment, command, notes_title] = run_state;
    crash_with_two_typed_tabs(run_state);
    if (HasFatalFailure()) return;

    Process next(command, environment);
    const auto shown = find_window(display.display(), notes_title, 30s);
    ASSERT_TRUE(shown.has_value());
    const auto restore = restore_button(display, "screenshots/restore-bar.png");
    ASSERT_TRUE(restore.has_value()) << "the recovery bar should offer the snapshot";
    const auto bar_shown = [&] {
        const auto probe = read_window_probe(environment);
        return probe && probe->contains("recovery_bar");
    };
    ASSERT_TRUE(wait_until(30s, bar_shown)) << "the window probe should show the recovery bar";
    ASSERT_TRUE(click_at(environment, restore->centre_x(), restore->centre_y()));

    // The snapshot's tabs come first, in its order; the launched file, unchanged, is not added again.
    const auto activate = [&](const std::vector<std::string>& keys) {
        ASSERT_TRUE(focus_window(display.display(), *shown, 30s));
        ASSERT_TRUE(open_menu_bar(display.display(), environment, *shown, keys));
    };
    // The probe showed the bar before the click, so a probe without it is the window's own answer.
    ASSERT_TRUE(wait_until(60s, [&] { return !bar_shown(); })) << "the bar should close once the snapshot is restored";
    activate({"Left", "Left", "Down", "Return"});  // Window > the second tab
    ASSERT_TRUE(wait_until(30s, [&] { return !find_window(display.display(), "*" + notes_title, 0ms); }));
    ASSERT_TRUE(press_keys(environment, {"ctrl+a", "ctrl+c"}));
    EXPECT_TRUE(wait_until(30s, [&] { return read_clipboard(display.display(), 5s) == "draft"; }));
    activate({"Left", "Left", "Return"});  // Window > the first tab
    ASSERT_TRUE(find_window(display.display(), "*" + notes_title, 30s).has_value());
    ASSERT_TRUE(press_keys(environment, {"ctrl+s"}));
    wait_until(30s, [&] { return read_bytes(notes) != "on disk\n"; });
    EXPECT_EQ(read_bytes(notes), "typed on disk\n");

    EXPECT_TRUE(request_window_close(display.display(), *shown));
    // The untitled tab asks about its changes; the process is ended with the test.
}

// The snapshot files in the folder, by name.
std::set<std::string> snapshot_names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".json") names.insert(entry.path().filename().string());
    }
    return names;
}

// The paths of the snapshots the next start would offer, as `qm-inspect recovery discover` lists them.
std::vector<std::filesystem::path> offered_snapshots(const std::filesystem::path& profile,
                                                     const std::map<std::string, std::string>& environment) {
    const auto found =
        run({QM_INSPECT_BINARY, "recovery", "discover", "--settings-dir", profile.string()}, environment, 30s);
    EXPECT_EQ(found.status, 0) << found.err;
    std::vector<std::filesystem::path> paths;
    const std::string key = "{\"path\":\"";
    for (std::size_t at = found.out.find(key); at != std::string::npos; at = found.out.find(key, at + 1)) {
        const std::size_t from = at + key.size();
        paths.emplace_back(found.out.substr(from, found.out.find('"', from) - from));
    }
    return paths;
}

// Killed at any moment after "Restore with current tabs", the program leaves what the next start
// offers as one snapshot holding each text once: never the crash's snapshot beside the one that
// restored it, which would bring every tab back twice. Each start restores what the killed one
// left, so the kills follow one another as a user's retries would.
TEST(Recovery, KilledAtEachStepOfARestoreLeavesOneSnapshotWithEveryTextOnce) {
    RecoveryRun run_state("Kill");
    auto& [folder, profile, notes, display, environment, command, notes_title] = run_state;
    const auto recovery = profile / "recovery";
    crash_with_two_typed_tabs(run_state);
    if (HasFatalFailure()) return;

    const std::string png = "screenshots/recovery-kill-bar.png";
    struct Point {
        const char* when;
        // Waits, after the click, for the moment of the kill; `before` names the snapshots then.
        std::function<bool(const std::set<std::string>& before)> reached;
    };
    const std::vector<Point> points = {
        {"at the click", [](const auto&) { return true; }},
        {"once the new snapshot is written, the old one perhaps still there",
         [&](const auto& before) {
             return wait_until(60s, [&] {
                 const auto now = snapshot_names(recovery);
                 return std::ranges::any_of(now, [&](const auto& name) { return !before.contains(name); });
             });
         }},
        {"once the old snapshot is removed",
         [&](const auto& before) {
             return wait_until(60s, [&] {
                 const auto now = snapshot_names(recovery);
                 return !now.empty() &&
                        std::ranges::none_of(now, [&](const auto& name) { return before.contains(name); });
             });
         }},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.when);
        {
            Process next(command, environment);
            ASSERT_TRUE(find_window(display.display(), notes_title, 30s).has_value());
            const auto restore = restore_button(display, png);
            ASSERT_TRUE(restore.has_value()) << "the recovery bar should offer the snapshot; see " << png;
            const auto before = snapshot_names(recovery);
            ASSERT_TRUE(click_at(environment, restore->centre_x(), restore->centre_y()));
            ASSERT_TRUE(point.reached(before));
        }  // SIGKILL
        const auto offered = offered_snapshots(profile, environment);
        ASSERT_EQ(offered.size(), 1u);
        const auto snapshot = read_recovery_session_file(offered.front());
        ASSERT_TRUE(snapshot.has_value());
        std::multiset<std::string> texts;
        for (const auto& document : snapshot->documents) texts.insert(document.text);
        EXPECT_EQ(texts, (std::multiset<std::string>{"draft", "typed on disk\n"}));
    }
}

}  // namespace
}  // namespace quillmark::system_test
