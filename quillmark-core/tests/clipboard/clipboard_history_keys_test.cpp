// The Clipboard History list's keys: the rule over a table of cases, and its qm-inspect form.
#include "quillmark/clipboard/clipboard_history_keys.hpp"

#include <gtest/gtest.h>

#include "inspect_run.hpp"

namespace quillmark {
namespace {

using K = ClipboardHistoryKey;
using A = ClipboardKeyAction;

// An outcome of nullopt means the list leaves the key alone, while the action none means the key
// is consumed without effect. Modified keys, other keys and an empty list are left alone.
TEST(ClipboardHistoryKeys, AnswersOfTheList) {
    struct Case {
        std::size_t count;
        std::optional<std::size_t> selected;  // 3 of 3 stands for an entry that is gone
        K key;
        bool modified;
        std::optional<ClipboardKeyOutcome> outcome;
    };
    // With nothing chosen, entry 0 stands in for moving and pasting, so down selects 1 and Enter
    // pastes 0. Removal has no such fallback, so a delete key cannot drop an entry the user never
    // chose. Moves stop at the ends: down from 2 of 3 stays at 2.
    const Case cases[] = {
        {3, std::nullopt, K::down, false, ClipboardKeyOutcome{A::select, 1}},
        {3, std::nullopt, K::enter, false, ClipboardKeyOutcome{A::paste, 0}},
        {3, 2, K::down, false, ClipboardKeyOutcome{A::select, 2}},
        {3, 0, K::up, false, ClipboardKeyOutcome{A::select, 0}},
        {3, 1, K::home, false, ClipboardKeyOutcome{A::select, 0}},
        {3, 1, K::end, false, ClipboardKeyOutcome{A::select, 2}},
        {3, 1, K::space, false, ClipboardKeyOutcome{A::paste, 1}},
        {3, 1, K::del, false, ClipboardKeyOutcome{A::remove, 1}},
        {3, 2, K::backspace, false, ClipboardKeyOutcome{A::remove, 2}},
        // Nothing chosen, or the chosen entry gone: consumed, and nothing is removed.
        {3, std::nullopt, K::del, false, ClipboardKeyOutcome{A::none, std::nullopt}},
        {3, 3, K::backspace, false, ClipboardKeyOutcome{A::none, std::nullopt}},
        {3, 3, K::enter, false, ClipboardKeyOutcome{A::paste, 0}},
        {3, 0, K::down, true, std::nullopt},
        {3, 0, K::enter, true, std::nullopt},
        {3, 0, K::other, false, std::nullopt},
        {0, std::nullopt, K::enter, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // In a failure message, 99 stands for no selection.
        EXPECT_EQ(clipboard_history_key(c.count, c.selected, c.key, c.modified), c.outcome)
            << c.count << " " << c.selected.value_or(99) << " " << static_cast<int>(c.key);
    }
}

TEST(ClipboardHistoryKeys, InspectPrintsTheAnswer) {
    testing::ScratchDir dir;
    // The words none and stale replace an index for the two cases without a usable selection. The
    // entry field is left out when the action has no entry.
    const std::pair<std::vector<std::string>, const char*> runs[] = {
        {{"clipboard-keys", "3", "stale", "Delete"}, R"({"handled":true,"action":"none"})"},
        {{"clipboard-keys", "3", "none", "char: "}, R"({"handled":true,"action":"paste","entry":0})"},
        {{"clipboard-keys", "3", "0", "Shift+ArrowDown"}, R"({"handled":false})"},
    };
    for (const auto& [arguments, out] : runs) {
        const auto run = testing::run_inspect(QM_INSPECT_BINARY, dir, arguments);
        // A key that is not handled is still a successful run with status 0; the answer is only in
        // the output, which ends with a line feed.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, std::string(out) + "\n") << arguments.back();
    }
}

}  // namespace
}  // namespace quillmark
