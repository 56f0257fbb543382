// A shown main window whose settings go to a scratch folder and whose questions and message boxes
// are answered from a script, for tests of the tool windows and commands that ask the user.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "files/file_commands.hpp"
#include "scripted_dialogs.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"

namespace quillmark::app::testing {

class ScriptedWindowTest : public ::testing::Test {
protected:
    ScriptedWindowTest() : window(main_window_config({}, Theme::light), launch()), state(window.state()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
        state.handles.settings.path = dir.path() / "settings.json";
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
    }

    static LaunchState launch() {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        return launch;
    }

    std::string status() { return state.cells().status_text.peek(); }
    Settings& settings() { return state.handles.settings.settings; }
    QMenu* menu_titled(const QString& title) {
        for (QAction* action : window.menuBar()->actions()) {
            if (action->menu() != nullptr && action->text() == title) return action->menu();
        }
        return nullptr;
    }

    quillmark::testing::ScratchDir dir;
    MainWindow window;
    AppState& state;
    ScriptedDialogs* dialogs = nullptr;
};

}  // namespace quillmark::app::testing
