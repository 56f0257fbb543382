// The calls up the tiers: a port left unfilled is named when the ports are checked, a state the
// shell builds has every port filled, and the editor views' preparations that several areas add
// all run, in the order they were added.
#include <gtest/gtest.h>

#include <QStackedWidget>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document_views.hpp"
#include "editor/editor_buffer.hpp"
#include "shell/main_window.hpp"
#include "window_core/window_ports.hpp"

namespace quillmark::app {
namespace {

TEST(WindowPorts, EveryUnfilledPortIsNamedAndTheShellFillsThemAll) {
    WindowPorts ports;
    EXPECT_EQ(unfilled_ports(ports).size(), 10u);

    ports.document_lifecycle = {[](DocumentId) {}, [](DocumentId) {}, [](DocumentId) {}, [](DocumentId) {}};
    ports.document_save.saved = [](DocumentId) {};
    ports.program_exit = {[] {}, [](Instant) {}};
    ports.recovery.snapshot_due = [](SnapshotDue) {};
    ports.editor_boxes.close_popups = [] {};
    EXPECT_EQ(unfilled_ports(ports), (std::vector<std::string_view>{"editor_boxes.focus_editor"}));

    ports.document_lifecycle.loaded = nullptr;
    EXPECT_EQ(unfilled_ports(ports),
              (std::vector<std::string_view>{"document_lifecycle.loaded", "editor_boxes.focus_editor"}));

    // The shell fills every port, and each answer waits for its area to be built.
    LaunchState launch;
    launch.profile.profile.settings = default_settings();
    auto state = build_app_state(launch);
    EXPECT_TRUE(unfilled_ports(state->ports).empty());
    state->ports.document_lifecycle.opened(1);
    state->ports.document_save.saved(1);
    state->ports.program_exit.exit_intended();
    state->ports.recovery.snapshot_due(SnapshotDue::at_once);
    state->ports.editor_boxes.close_popups();
    state->ports.editor_boxes.focus_editor();
    EXPECT_EQ(state->cells().status_text.peek(), "Ready");
}

TEST(DocumentViewPreparations, EveryAreasPreparationRunsInTheOrderAdded) {
    DocumentViewStore store;
    QStackedWidget stack;
    store.pane_stacks[0] = &stack;
    std::vector<std::string> ran;
    store.add_view_preparation([&ran](EditorView& view) { ran.push_back("area " + std::to_string(view.document())); });
    store.add_view_preparation([&ran](EditorView&) { ran.push_back("syntax"); });
    store.add_view_preparation([&ran](EditorView&) { ran.push_back("keys"); });
    store.add(4, std::make_unique<EditorBuffer>());
    ASSERT_NE(store.ensure_view(4, SplitPane::primary), nullptr);
    EXPECT_EQ(ran, (std::vector<std::string>{"area 4", "syntax", "keys"}));
    // A view built once is prepared once.
    (void)store.ensure_view(4, SplitPane::primary);
    EXPECT_EQ(ran.size(), 3u);

    std::vector<std::string> placed;
    store.add_popup_placement(SplitPane::primary, [&placed] { placed.push_back("completion"); });
    store.add_popup_placement(SplitPane::secondary, [&placed] { placed.push_back("other pane"); });
    store.add_popup_placement(SplitPane::primary, [&placed] { placed.push_back("tip"); });
    store.place_popups(SplitPane::primary);
    EXPECT_EQ(placed, (std::vector<std::string>{"completion", "tip"}));
}

}  // namespace
}  // namespace quillmark::app
