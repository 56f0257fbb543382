// Plugins end to end: the plugins of the profile named by -settingsDir load at start, and a
// plugin that reports every event it receives as its failure leaves a log entry for the opened,
// changed and saved file and for the shutdown, as a user types, saves with Ctrl+S and closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Reads the event JSON and reports it as the handler's error.
constexpr std::string_view echo_module = R"((module
  (import "quillmark" "input_len" (func $input_len (result i32)))
  (import "quillmark" "read_input" (func $read_input (param i32 i32 i32) (result i32)))
  (import "quillmark" "report_error" (func $report_error (param i32 i32) (result i32)))
  (memory (export "memory") 1)
  (func $echo (result i32) (local $n i32)
    (local.set $n (call $input_len))
    (drop (call $read_input (i32.const 0) (i32.const 0) (local.get $n)))
    (drop (call $report_error (i32.const 0) (local.get $n)))
    (i32.const 0))
  (export "opened" (func $echo))
  (export "changed" (func $echo))
  (export "saved" (func $echo))
  (export "leaving" (func $echo)))
)";

TEST(Plugins, ProfilePluginsLoadAndHearOpenChangeSaveAndShutdown) {
    ScratchFolder folder;
    const auto profile = folder.path / "profile";
    const auto plugin = profile / "plugins" / "echo";
    std::filesystem::create_directories(folder.path / "home");
    std::filesystem::create_directories(plugin);
    std::ofstream(plugin / "plugin.json") << R"({"schema_version":1,"id":"echo","name":"Echo","version":"1.0",)"
                                             R"("module":"m.wasm","events":[)"
                                             R"({"event":"document-opened","export":"opened"},)"
                                             R"({"event":"text-changed","export":"changed"},)"
                                             R"({"event":"document-saved","export":"saved"},)"
                                             R"({"event":"shutdown-intent","export":"leaving"}]})";
    std::ofstream(folder.path / "echo.wat") << echo_module;
    ASSERT_EQ(
        run({"wat2wasm", (folder.path / "echo.wat").string(), "-o", (plugin / "m.wasm").string()}, {}, 30s).status, 0);
    const auto file = folder.path / "notes.txt";
    std::ofstream(file, std::ios::binary) << "hello\n";

    VirtualDisplay display;
    const auto environment = program_environment(folder.path / "home", &display);
    Process process(
        {QUILLMARK_BINARY, "-multiInst", "-settingsDir=" + profile.string(), "-titleAdd=plugins", file.string()},
        environment);
    const auto log_path = profile / "logs" / "plugins.jsonl";
    const auto log_has = [&](std::string_view text) { return read_bytes(log_path).find(text) != std::string::npos; };
    // The file's opening reaches the plugin once the file is the open document.
    ASSERT_TRUE(wait_until(60s, [&] { return log_has(R"(\"name\":\"notes.txt\")"); })) << read_bytes(log_path);
    const auto window = find_window(display.display(), file.string() + " \u2014 Quillmark \u2014 plugins", 30s);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    EXPECT_EQ(run({"xdotool", "type", "X"}, environment, 10s).status, 0);
    EXPECT_EQ(run({"xdotool", "key", "ctrl+s"}, environment, 10s).status, 0);
    EXPECT_TRUE(wait_until(30s, [&] { return read_bytes(file) == "Xhello\n"; })) << read_bytes(file);
    EXPECT_TRUE(wait_until(30s, [&] { return log_has("event=document-saved"); }));
    ASSERT_TRUE(request_window_close(display.display(), *window));
    const ProcessResult result = process.wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;

    const std::string log = read_bytes(log_path);
    for (const char* entry : {"discovery_started", "plugin_loaded", "discovery_finished", "event=document-opened",
                              "event=text-changed", "event=document-saved", "event=shutdown-intent"}) {
        EXPECT_NE(log.find(entry), std::string::npos) << entry << "\n" << log;
    }
}

}  // namespace
}  // namespace quillmark::system_test
