// Printing under Xvfb: the toolbar's Print button opens "Print"; Escape cancels with "Print
// cancelled" in the status bar; the PDF file target writes a file whose text pdftotext reads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(Print, ToolbarButtonCancelsWithEscapeAndWritesAReadablePdf) {
    ScratchFolder folder;
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes, std::ios::binary) << "Printed words\n";

    EditorRun editor(folder.path, "print", {notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    const VirtualDisplay& display = editor.display;
    const auto& environment = editor.environment;
    const auto window = editor.window;
    // The whole screen's width, so the status bar shows the status text unshortened.
    ASSERT_EQ(run({"xdotool", "windowsize", "--sync", std::to_string(*window), "1600", "900"}, environment, 30s).status,
              0);
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    std::filesystem::create_directories("screenshots");

    // Print is the toolbar's fourth button (New, Open, Save, Print), under the menu bar.
    const auto open_print = [&] {
        EXPECT_TRUE(click_at(environment, 110, 46, *window));
        const auto dialog = find_window(display.display(), "Print", 30s);
        EXPECT_TRUE(dialog.has_value());
        if (dialog) EXPECT_TRUE(focus_window(display.display(), *dialog, 30s));
        return dialog;
    };
    ASSERT_TRUE(open_print());
    ASSERT_TRUE(press_keys(environment, {"Escape"}));
    EXPECT_TRUE(editor.wait_for_probe(60s, [](const WindowProbe& p) {
        return probe_shows(p, "qm_status_summary", "Print cancelled");
    })) << "the status bar should say the print was cancelled";

    // The printer list has the focus: End picks its last entry, the PDF file, whatever printers exist.
    ASSERT_TRUE(open_print());
    ASSERT_TRUE(press_keys(environment, {"End", "Return"}));
    const auto pdf = folder.path / "home" / "document.pdf";
    ASSERT_TRUE(wait_until(60s, [&] {
        const auto read = run({"pdftotext", pdf.string(), "-"}, environment, 30s);
        return read.status == 0 && read.out.find("Printed words") != std::string::npos;
    })) << "the PDF should hold the document's text";

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
