// Cost of one Preferences click: from the control's handler to settings.json written, with a
// settings record of almost 8 MiB, against writing the same record alone (the click should stay
// within 1.3 times the write); and an editor-variant click (it restyles the editors on screen; the
// others take the new look when shown) with
// 300 open documents against one; and a link option (new link options and one queued syntax
// request per document) with 300 open documents against one.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>

#include <filesystem>
#include <string>

#include "app_bench_support.hpp"
#include "editor/document_commands.hpp"
#include "preferences_window/preferences_window.hpp"
#include "quillmark/settings/settings_files.hpp"
#include "shell/main_window.hpp"

namespace {

namespace fs = std::filesystem;
using quillmark::Settings;

// Long recent-file paths up to just under the loader's limit.
Settings large_settings() {
    Settings settings = quillmark::default_settings();
    const std::string folder = "/srv/projects/" + std::string(200, 'p') + "/file-";
    std::size_t bytes = 0;
    for (int i = 0; bytes < 7'800'000; ++i) {
        settings.recent_files.emplace_back(folder + std::to_string(i) + ".txt");
        bytes += folder.size() + 16;
    }
    return settings;
}

struct Fixture {
    Fixture(Settings settings, int documents) : folder(fs::temp_directory_path() / "quillmark-preferences-bench") {
        fs::remove_all(folder);
        fs::create_directories(folder);
        quillmark::app::LaunchState launch;
        launch.profile.profile.settings = std::move(settings);
        launch.profile.profile.settings_path = folder / "settings.json";
        window.emplace(quillmark::main_window_config({}, quillmark::Theme::light), std::move(launch));
        for (int i = 1; i < documents; ++i) {
            quillmark::DocumentContent content;
            content.text = quillmark::Rope("line\n");
            (void)quillmark::app::add_document_entry(window->state(), std::move(content));
        }
        window->show();
        QCoreApplication::processEvents();
    }
    ~Fixture() {
        window.reset();
        fs::remove_all(folder);
    }
    QAbstractButton* control(int page, const QString& label) {
        quillmark::app::open_preferences(window->state(), static_cast<quillmark::PreferencePageId>(page));
        QWidget* preferences = window->state().cells().preferences_window.peek().data();
        for (auto* button : preferences->findChildren<QAbstractButton*>())
            if (button->text().endsWith(label) && button->isVisibleTo(preferences)) return button;
        return nullptr;
    }

    fs::path folder;
    std::optional<quillmark::app::MainWindow> window;
};

void click_writes_large_record(benchmark::State& state) {
    Fixture fixture(large_settings(), 1);
    QAbstractButton* toggle = fixture.control(1, QStringLiteral("Show status bar"));
    for (auto _ : state) toggle->click();
}
BENCHMARK(click_writes_large_record)->Unit(benchmark::kMillisecond);

void write_large_record_alone(benchmark::State& state) {
    const Settings settings = large_settings();
    const fs::path folder = fs::temp_directory_path() / "quillmark-preferences-bench-write";
    fs::create_directories(folder);
    const fs::path path = folder / "settings.json";
    std::optional<std::string> digest;
    for (auto _ : state) digest = *quillmark::write_settings_if_unchanged(path, settings, digest);
    fs::remove_all(folder);
}
BENCHMARK(write_large_record_alone)->Unit(benchmark::kMillisecond);

void editor_click_with_documents(benchmark::State& state) {
    Fixture fixture(quillmark::default_settings(), static_cast<int>(state.range(0)));
    QAbstractButton* wrap = fixture.control(4, QStringLiteral("Word wrap"));
    for (auto _ : state) wrap->click();
}
BENCHMARK(editor_click_with_documents)->Arg(1)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// Two clicks per round, so each one changes the options.
void link_click_with_documents(benchmark::State& state) {
    Fixture fixture(quillmark::default_settings(), static_cast<int>(state.range(0)));
    QAbstractButton* background = fixture.control(21, QStringLiteral("No underline"));
    QAbstractButton* underline = fixture.control(21, QStringLiteral(" Underline"));
    for (auto _ : state) {
        background->click();
        underline->click();
    }
}
BENCHMARK(link_click_with_documents)->Arg(1)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
