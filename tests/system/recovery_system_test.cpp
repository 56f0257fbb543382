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
#include <tuple>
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

// A profile and a saved notes.txt on a virtual display; each start() opens the file in it.
struct RecoveryRun {
    explicit RecoveryRun(const std::string& title_add)
        : editor(folder.path, title_add, {}, std::nullopt, {}, LaunchOptions{.start = false}),
          profile(editor.profile),
          notes(folder.path / "notes.txt"),
          environment(editor.environment) {
        std::ofstream(notes) << "on disk\n";
    }
    // Starts the program on notes.txt (the last one, if any, is killed first) and waits for its window.
    [[nodiscard]] bool start() {
        editor.start({notes.string()}, notes);
        return editor.window.has_value();
    }
    [[nodiscard]] std::string title() const { return editor.title(notes); }
    [[nodiscard]] const std::string& display() const { return editor.display.display(); }
    void kill() { editor.process.reset(); }  // SIGKILL: no exit steps run

    ScratchFolder folder;
    EditorRun editor;
    const std::filesystem::path& profile;
    std::filesystem::path notes;
    const std::map<std::string, std::string>& environment;
};

// Types into notes.txt, then into a new untitled tab, waits for the snapshot of both and kills
// the program.
void crash_with_two_typed_tabs(RecoveryRun& state) {
    ASSERT_TRUE(state.start());
    ASSERT_TRUE(type_text(state.environment, "typed "));
    ASSERT_TRUE(press_keys(state.environment, {"ctrl+n"}));
    ASSERT_TRUE(type_text(state.environment, "draft"));
    ASSERT_TRUE(wait_until(60s, [&] {
        const auto snapshot = snapshot_in(state.profile / "recovery");
        return snapshot && snapshot->documents.size() == 2 && snapshot->documents[0].text == "typed on disk\n" &&
               snapshot->documents[1].text == "draft";
    }));
    state.kill();
}

// Clicks the recovery bar's "Restore with current tabs" once the probe shows it.
bool click_restore(const RecoveryRun& state) {
    return state.editor.click_widget(*state.editor.window, "recovery_restore", "", 60s);
}

TEST(Recovery, TypedTextSurvivesSigkillAndIsOfferedAtTheNextStart) {
    RecoveryRun state("Recovery");
    const auto& [profile, environment] = std::tie(state.profile, state.environment);
    ASSERT_TRUE(state.start());
    ASSERT_TRUE(type_text(environment, "typed "));

    // Written one snapshot interval after the typing stops.
    const bool written = wait_until(60s, [&] {
        const auto snapshot = snapshot_in(profile / "recovery");
        return snapshot && snapshot->documents.size() == 1 && snapshot->documents[0].text == "typed on disk\n";
    });
    ASSERT_TRUE(written);
    state.kill();

    const auto discover = [&] {
        return run({QM_INSPECT_BINARY, "recovery", "discover", "--settings-dir", profile.string()}, environment, 30s);
    };
    const auto found = discover();
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("\"documents\":1,\"unsaved\":1}"), std::string::npos) << found.out;

    // The next start offers it; closing without a choice keeps it for the start after.
    ASSERT_TRUE(state.start());
    const auto ended = state.editor.close();
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(discover().out, found.out);
}

TEST(Recovery, RestoreClickBringsBackTypedUntitledAndFileTabs) {
    RecoveryRun state("Restore");
    const auto& [notes, environment] = std::tie(state.notes, state.environment);
    crash_with_two_typed_tabs(state);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(state.start());
    const unsigned long shown = *state.editor.window;
    const std::string notes_title = state.title();
    const auto bar_shown = [&] {
        const auto probe = state.editor.probe();
        return probe && probe->contains("recovery_bar");
    };
    ASSERT_TRUE(wait_until(30s, bar_shown)) << "the window probe should show the recovery bar";
    ASSERT_TRUE(click_restore(state)) << "the recovery bar should offer the snapshot";

    // The snapshot's tabs come first, in its order; the launched file, unchanged, is not added again.
    const auto activate = [&](const std::vector<std::string>& keys) {
        ASSERT_TRUE(focus_window(state.display(), shown, 30s));
        ASSERT_TRUE(open_menu_bar(state.display(), environment, shown, keys));
    };
    // The probe showed the bar before the click, so a probe without it is the window's own answer.
    ASSERT_TRUE(wait_until(60s, [&] { return !bar_shown(); })) << "the bar should close once the snapshot is restored";
    activate({"Left", "Left", "Down", "Return"});  // Window > the second tab
    ASSERT_TRUE(wait_until(30s, [&] { return !find_window(state.display(), "*" + notes_title, 0ms); }));
    ASSERT_TRUE(press_keys(environment, {"ctrl+a", "ctrl+c"}));
    EXPECT_TRUE(wait_until(30s, [&] { return read_clipboard(state.display(), 5s) == "draft"; }));
    activate({"Left", "Left", "Return"});  // Window > the first tab
    ASSERT_TRUE(find_window(state.display(), "*" + notes_title, 30s).has_value());
    ASSERT_TRUE(press_keys(environment, {"ctrl+s"}));
    wait_until(30s, [&] { return read_bytes(notes) != "on disk\n"; });
    EXPECT_EQ(read_bytes(notes), "typed on disk\n");

    EXPECT_TRUE(request_window_close(state.display(), shown));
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
    RecoveryRun state("Kill");
    const auto& [profile, environment] = std::tie(state.profile, state.environment);
    const auto recovery = profile / "recovery";
    crash_with_two_typed_tabs(state);
    if (HasFatalFailure()) return;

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
        ASSERT_TRUE(state.start());
        ASSERT_TRUE(state.editor.wait_for_probe(60s, [](const WindowProbe& p) {
            return probe_place_of(p, "recovery_restore").has_value();
        })) << "the recovery bar should offer the snapshot";
        const auto before = snapshot_names(recovery);
        ASSERT_TRUE(click_restore(state));
        ASSERT_TRUE(point.reached(before));
        state.kill();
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
