// Typing into the main window as a user would: keys go to the focused editor of the new
// document, the text shows in the text colour on the lines typed, and undo by key takes it away.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

// A look at the editor: its text area, found by the current-line band on the caret's line.
struct EditorShot {
    Screenshot shot;
    std::optional<EditorText> text;
};

class TypingWindow {
public:
    TypingWindow() : editor_(folder_.path, "Typing", {}, "new 1") {
        std::filesystem::create_directories("screenshots");
    }

    ~TypingWindow() {
        const auto result = editor_.close();
        EXPECT_EQ(result.status, 0) << result.err;
    }

    [[nodiscard]] bool opened() const { return editor_.window.has_value(); }
    [[nodiscard]] bool focus() { return focus_window(editor_.display.display(), *editor_.window, 30s); }

    void xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        ASSERT_EQ(run(arguments, editor_.environment, 60s).status, 0);
    }

    // Waits (bounded) until the editor shows its caret's band on `caret_line` and the condition
    // holds for what it shows; answers the last look either way.
    EditorShot wait_for(const std::string& png, int caret_line, const std::function<bool(const EditorShot&)>& holds) {
        EditorShot last;
        wait_until(30s, [&] {
            auto shot = capture_window(editor_.display.display(), *editor_.window, "screenshots/" + png);
            if (!shot) return false;
            last = {std::move(*shot), std::nullopt};
            last.text = find_editor_text(last.shot, look, caret_line);
            return last.text && holds(last);
        });
        return last;
    }

    const EditorLook look = editor_look(Theme::light);

private:
    ScratchFolder folder_;
    EditorRun editor_;
};

// The ink of typed text on the line, told from the empty document's grey placeholder by its colour.
std::optional<InkRun> typed_ink(const EditorShot& seen, const EditorLook& look, int line) {
    const auto extent = ink_extent(seen.shot, *seen.text, look, line);
    if (!extent) return std::nullopt;
    const auto colour = glyph_colour(seen.shot, *seen.text, look, line, *extent);
    if (!colour || colour_distance(*colour, look.text) > 60) return std::nullopt;
    return extent;
}

TEST(Editing, TypedTextShowsAndUndoByKeyRemovesIt) {
    TypingWindow window;
    ASSERT_TRUE(window.opened());
    ASSERT_TRUE(window.focus());
    const auto blank_through = [&](int last_line) {
        return [&window, last_line](const EditorShot& seen) {
            for (int line = 1; line <= last_line; ++line) {
                if (typed_ink(seen, window.look, line)) return false;
            }
            return true;
        };
    };
    // The band shows only once the editor itself has the keyboard focus.
    EditorShot seen = window.wait_for("editing-empty.png", 1, blank_through(3));
    ASSERT_TRUE(seen.text) << "the new document's editor should show its current line with the focus";
    ASSERT_GT(seen.text->line_height, 8);
    // Line 1 stays where the empty document shows it: a band found anywhere else is the caret of a
    // text still being typed, not the line the look expects it on.
    const int line_one_top = seen.text->top;

    const std::string line(40, 'M');
    window.xdotool({"type", "--delay", "1", line});
    // The whole line: as wide as forty of its letters, at least, and no longer growing (the
    // window may still be taking keys when the first looks are taken).
    std::optional<InkRun> previous;
    const auto shows_typed_line = [&](const EditorShot& s) {
        const auto extent = typed_ink(s, window.look, 1);
        const bool settled = extent && previous && extent->right == previous->right &&
                             extent->right - extent->left > 40 * s.text->line_height / 3;
        previous = extent;
        return settled;
    };
    seen = window.wait_for("editing-one-line.png", 1, shows_typed_line);
    ASSERT_TRUE(seen.text && typed_ink(seen, window.look, 1)) << "the typed line should show";
    const InkRun typed_line = *typed_ink(seen, window.look, 1);
    const auto colour = glyph_colour(seen.shot, *seen.text, window.look, 1, typed_line);
    ASSERT_TRUE(colour);
    EXPECT_LE(colour_distance(*colour, window.look.text), 24)
        << colour_text(*colour) << " against the text colour " << colour_text(window.look.text);
    EXPECT_FALSE(ink_extent(seen.shot, *seen.text, window.look, 2));

    window.xdotool({"key", "--clearmodifiers", "ctrl+z"});
    seen = window.wait_for("editing-undone-line.png", 1, blank_through(3));
    EXPECT_FALSE(typed_ink(seen, window.look, 1)) << "undo should take the line away";

    // Eight typed lines, and the caret on the ninth.
    for (int typed = 0; typed < 8; ++typed) {
        window.xdotool({"type", "--delay", "1", line});
        window.xdotool({"key", "Return"});
    }
    seen = window.wait_for("editing-typed.png", 9, [&](const EditorShot& s) {
        if (std::abs(s.text->top - line_one_top) > 1) return false;
        for (int line_number = 1; line_number <= 8; ++line_number) {
            if (!ink_extent(s.shot, *s.text, window.look, line_number)) return false;
        }
        return !ink_extent(s.shot, *s.text, window.look, 9);
    });
    ASSERT_TRUE(seen.text) << "the caret's band should be on line 9";
    for (int line_number = 1; line_number <= 8; ++line_number) {
        const auto extent = ink_extent(seen.shot, *seen.text, window.look, line_number);
        ASSERT_TRUE(extent) << "line " << line_number;
        EXPECT_NEAR(extent->left, typed_line.left, 1) << "line " << line_number;
        EXPECT_NEAR(extent->right, typed_line.right, 1) << "line " << line_number;
    }
    EXPECT_FALSE(ink_extent(seen.shot, *seen.text, window.look, 9));

    // Every line is its own undo step at most; undo until the editor is back where it began.
    for (int i = 0; i < 40; ++i) window.xdotool({"key", "--clearmodifiers", "ctrl+z"});
    seen = window.wait_for("editing-undone.png", 1, blank_through(9));
    ASSERT_TRUE(seen.text) << "the caret's band should be back on line 1";
    for (int line_number = 1; line_number <= 9; ++line_number) {
        EXPECT_FALSE(typed_ink(seen, window.look, line_number)) << "line " << line_number;
    }
}

}  // namespace
}  // namespace quillmark::system_test
