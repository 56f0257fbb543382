// Remote files under Xvfb against a real OpenSSH server on loopback: the Open Remote (SFTP)…
// window opened by a profile plugin's command that asks for the remote capability (the File menu
// has no row for it), a saved profile whose host key is not yet trusted, the file name typed, Open; the server's
// fingerprint comes back into the form and a second Open accepts it. The file opens as a remote
// document; a typed letter and Ctrl+S change the file on the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "quillmark/settings/settings_json.hpp"
#include "ssh_server.hpp"
#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;
using quillmark::testing::SshTestServer;

constexpr std::string_view remote_module = R"((module
  (memory (export "memory") 1)
  (func (export "open") (result i32) (i32.const 0)))
)";

TEST(Remote, OpenAcceptTheHostEditAndSaveChangeTheFileOnTheServer) {
    auto started = SshTestServer::start();
    if (!started) GTEST_SKIP() << "no test SSH server: " << started.error();
    const SshTestServer& server = **started;
    const auto remote_file = server.write_remote("notes.txt", "one\ntwo\n");
    SftpProfile untrusted = server.profile(SftpPrivateKeyLogin{server.key()}, false);
    untrusted.name = "Loopback";  // one word, read reliably on its small button
    const auto profile = sftp_profile_to_json(untrusted);
    ASSERT_TRUE(profile) << profile.error();

    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "profile");
    std::ofstream(folder.path / "profile" / "settings.json") << R"({"remote_sftp_profiles": [)" << *profile << "]}";
    const auto plugin = folder.path / "profile" / "plugins" / "remote-helper";
    std::filesystem::create_directories(plugin);
    std::ofstream(plugin / "plugin.json")
        << R"({"schema_version":1,"id":"remote-helper","name":"Remote Helper","version":"1.0","description":"",)"
           R"("module":"m.wasm","commands":[{"id":"open","label":"Open Remote","export":"open",)"
           R"("scope":"document","result":"replace","capabilities":["remote-sftp-v1"]}],"events":[]})";
    std::ofstream(folder.path / "m.wat") << remote_module;
    ASSERT_EQ(run({"wat2wasm", (folder.path / "m.wat").string(), "-o", (plugin / "m.wasm").string()}, {}, 30s).status,
              0);
    EditorRun editor(folder.path, "sftp", {}, std::nullopt);
    const std::string& display = editor.display.display();
    editor.window = find_window(display, "new 1 \u2014 Quillmark \u2014 sftp", 30s);
    const auto window = editor.window;
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(focus_window(display, *window, 30s));

    // Plugins is three titles left of "File"; the plugin's submenu and its command are clicked.
    ASSERT_TRUE(choose_menu_rows(display, editor.environment, *window, {"Left", "Left", "Left"},
                                 {"Remote Helper", "Open Remote (document)"}));
    const auto dialog = find_window(display, "Open Remote (SFTP)\u2026", 30s);
    ASSERT_TRUE(dialog.has_value());
    // The profile's button, the file name's field and the Open button, where the window probe
    // places them in the dialog.
    ASSERT_TRUE(editor.wait_for_probe(30s, [&](const WindowProbe& p) {
        return probe_place_of(p, "sftp_profile_0", "Loopback") && probe_place_of(p, "sftp_file") &&
               probe_place_of(p, "remote_open");
    })) << "the dialog should show the Loopback profile, the file field and Open";
    const auto click = [&](const std::string& name) { return editor.click_widget(*dialog, name); };
    ASSERT_TRUE(click("sftp_profile_0"));
    ASSERT_TRUE(click("sftp_file"));
    ASSERT_TRUE(type_text(editor.environment, "notes.txt"));
    ASSERT_TRUE(click("remote_open"));
    ASSERT_TRUE(editor.wait_for_probe(60s, [](const WindowProbe& p) {
        return probe_shows(p, "sftp_message", "Server fingerprint loaded");
    })) << "the unknown host's fingerprint should come back";
    ASSERT_TRUE(click("remote_open"));

    // The window is titled by the remote document's name, the file name of its remote path.
    const std::string remote_title = "^notes\\.txt ";
    ASSERT_TRUE(find_window_matching(editor.environment, remote_title, 60s)) << "no window titled by the remote file";
    ASSERT_TRUE(focus_window(display, *window, 30s));
    ASSERT_TRUE(editor.shows_document("one\ntwo\n")) << "the view should show the remote file";
    ASSERT_TRUE(type_text(editor.environment, "X"));
    ASSERT_TRUE(press_keys(editor.environment, {"ctrl+s"}));
    EXPECT_TRUE(wait_for_bytes(remote_file, "Xone\ntwo\n", 60s)) << read_bytes(remote_file);
    // The bytes reach the server before the window hears the transfer ended: close only once the
    // title has lost its modified mark, or the close would ask about unsaved changes.
    EXPECT_TRUE(find_window_matching(editor.environment, remote_title, 60s))
        << "the title should lose its modified mark once saved";

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
