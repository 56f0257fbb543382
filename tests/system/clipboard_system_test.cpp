// The X11 clipboard under Xvfb, read and set by xclip: Copy Binary Content offers the exact bytes
// under their own type and the envelope as plain text; an envelope another program put on the
// clipboard pastes as its bytes; the Clipboard page lists a copied text and a click on its row
// pastes it again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

// Edit > Paste Special > the item, reached with clicks as a user reads the menus.
bool choose_paste_special(const VirtualDisplay& display, const std::map<std::string, std::string>& environment,
                          unsigned long window, const std::string& item) {
    return choose_menu_rows(display.display(), environment, window, {"Right"}, {"Paste Special", item});
}

TEST(Clipboard, BinaryCopyOffersBytesAndEnvelopeAndAnEnvelopePastesItsBytes) {
    ScratchFolder folder;
    const std::string text = "na\u00efve \u2014 \u00fcn\u00efcode\ttab\n";
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes, std::ios::binary) << text;
    const std::string payload = "pasted \u2713 bytes\n";
    const auto payload_file = folder.path / "payload.bin";
    std::ofstream(payload_file, std::ios::binary) << payload;

    EditorRun editor(folder.path, "clipboard", {notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    const VirtualDisplay& display = editor.display;
    const auto& environment = editor.environment;
    const auto window = editor.window;
    const auto envelope_of = [&](const std::filesystem::path& file) {
        const auto made = run({QM_INSPECT_BINARY, "clipboard", "envelope", file.string()}, environment, 30s);
        EXPECT_EQ(made.status, 0) << made.err;
        return made.out;
    };
    const EditorLook look = editor_look(Theme::light);
    std::filesystem::create_directories("screenshots");
    ASSERT_TRUE(wait_until(30s, [&] {
        const auto shot = capture_window(display.display(), *window, "screenshots/clipboard-opened.png");
        const auto shown = shot ? find_editor_text(*shot, look, 1) : std::nullopt;
        return shown && ink_extent(*shot, *shown, look, 1);
    })) << "the editor should show notes.txt";

    ASSERT_TRUE(press_keys(environment, {"ctrl+a"}));
    ASSERT_TRUE(choose_paste_special(display, environment, *window, "Copy Binary Content"));
    const auto read_target = [&](const std::string& target) {
        std::vector<std::string> argv = {"xclip", "-selection", "clipboard", "-o"};
        if (!target.empty()) argv.insert(argv.end(), {"-t", target});
        return run(argv, environment, 30s).out;
    };
    const std::string raw_type = "application/x-quillmark-utf8-bytes;version=1";
    EXPECT_TRUE(wait_until(30s, [&] { return read_target(raw_type) == text; })) << read_target(raw_type);
    EXPECT_EQ(read_target(""), envelope_of(notes));

    // Another program owns the clipboard now, offering only the envelope as text.
    const auto envelope_file = folder.path / "envelope.txt";
    std::ofstream(envelope_file, std::ios::binary) << envelope_of(payload_file);
    Process owner({"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", envelope_file.string()},
                  environment);
    ASSERT_TRUE(wait_until(30s, [&] { return read_target("") == read_bytes(envelope_file); }));
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    ASSERT_TRUE(press_keys(environment, {"ctrl+End"}));
    ASSERT_TRUE(choose_paste_special(display, environment, *window, "Paste Binary Content"));
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    ASSERT_TRUE(press_keys(environment, {"ctrl+s"}));
    wait_until(30s, [&] { return read_bytes(notes) != text; });
    EXPECT_EQ(read_bytes(notes), text + payload);

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(Clipboard, HistoryPageListsACopiedTextAndPastesItOnClick) {
    ScratchFolder folder;
    const std::string text = "alpha beta\n";
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes, std::ios::binary) << text;

    EditorRun editor(folder.path, "history", {notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    const VirtualDisplay& display = editor.display;
    const auto& environment = editor.environment;
    const auto window = editor.window;
    std::filesystem::create_directories("screenshots");
    ASSERT_TRUE(wait_for_editor_text(display.display(), *window, "screenshots/clipboard-history-opened.png"));

    // Copy "alpha" with the editor's own Copy, then show the page from the Edit menu.
    ASSERT_TRUE(press_keys(environment, {"ctrl+Home", "shift+ctrl+Right", "shift+Left", "ctrl+c"}));
    ASSERT_TRUE(
        wait_until(30s, [&] { return read_clipboard(display.display(), 5s) == std::optional<std::string>("alpha"); }));
    ASSERT_TRUE(choose_menu_rows(display.display(), environment, *window, {"Right"}, {"Clipboard History"}));
    ASSERT_TRUE(editor.wait_for_probe(30s, [](const WindowProbe& p) {
        return probe_shows(p, "clipboard_history_preview", "alpha") &&
               probe_shows(p, "clipboard_history_statistics", "5 characters");
    })) << "the page should list the copied text";

    // Another program copies meanwhile; the page's poll lists that too, above the first.
    const auto other = folder.path / "other.txt";
    std::ofstream(other, std::ios::binary) << "gamma delta epsilon";
    Process owner({"xclip", "-quiet", "-selection", "clipboard", "-i", other.string()}, environment);
    ASSERT_TRUE(editor.wait_for_probe(30s, [](const WindowProbe& p) {
        const auto newer = probe_place_of(p, "clipboard_history_preview", "gamma delta epsilon");
        const auto older = probe_place_of(p, "clipboard_history_preview", "alpha");
        return newer && older && newer->whole.top < older->whole.top;
    })) << "the page should list the other program's text above the first";

    // A click on the older row pastes "alpha" at the caret.
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    ASSERT_TRUE(press_keys(environment, {"ctrl+End"}));
    ASSERT_TRUE(editor.click_widget(*window, "clipboard_history_statistics", "5 characters"));
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    ASSERT_TRUE(press_keys(environment, {"ctrl+s"}));
    EXPECT_TRUE(wait_for_bytes(notes, text + "alpha", 30s)) << read_bytes(notes);

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

// An envelope whose bytes hold a lone CR, a CR LF and a lone LF, pasted into a CR LF file: the
// saved file breaks its lines with CR LF only.
TEST(Clipboard, BinaryPasteOfCarriageReturnsIntoACrLfFileSavesOnlyCrLf) {
    ScratchFolder folder;
    const auto notes = folder.path / "windows.txt";
    std::ofstream(notes, std::ios::binary) << "one\r\ntwo\r\n";
    const auto payload_file = folder.path / "payload.bin";
    std::ofstream(payload_file, std::ios::binary) << "x\ry\r\nz\n";

    EditorRun editor(folder.path, "clipboard-crlf", {notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    const VirtualDisplay& display = editor.display;
    std::filesystem::create_directories("screenshots");
    ASSERT_TRUE(wait_for_editor_text(display.display(), *editor.window, "screenshots/clipboard-crlf-opened.png"));

    const auto made = run({QM_INSPECT_BINARY, "clipboard", "envelope", payload_file.string()}, editor.environment, 30s);
    ASSERT_EQ(made.status, 0) << made.err;
    const auto envelope_file = folder.path / "envelope.txt";
    std::ofstream(envelope_file, std::ios::binary) << made.out;
    Process owner({"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", envelope_file.string()},
                  editor.environment);
    ASSERT_TRUE(wait_until(30s, [&] {
        return run({"xclip", "-selection", "clipboard", "-o"}, editor.environment, 30s).out == made.out;
    }));
    ASSERT_TRUE(focus_window(display.display(), *editor.window, 30s));
    ASSERT_TRUE(press_keys(editor.environment, {"ctrl+End"}));
    ASSERT_TRUE(choose_paste_special(display, editor.environment, *editor.window, "Paste Binary Content"));
    ASSERT_TRUE(focus_window(display.display(), *editor.window, 30s));
    ASSERT_TRUE(press_keys(editor.environment, {"ctrl+s"}));
    EXPECT_TRUE(wait_for_bytes(notes, "one\r\ntwo\r\nx\r\ny\r\nz\r\n")) << read_bytes(notes);

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
