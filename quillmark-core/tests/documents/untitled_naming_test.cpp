/*
 * Checks how a custom tab name is applied to, and cleared from, documents that have no path. Each
 * test gets a fresh manager from the fixture; add() creates an entry and custom() reads the stored
 * name back, so the reported status can be compared with what was really kept. The table test runs
 * its rows against one document in order, so a row's expected name depends on the rows before it.
 */
#include "quillmark/documents/untitled_naming.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

struct UntitledNaming : ::testing::Test {
    DocumentId add(std::optional<std::filesystem::path> path = std::nullopt) {
        DocumentContent content;
        content.path = std::move(path);
        return *manager.add_document_entry(std::move(content), {});
    }
    [[nodiscard]] std::optional<std::string> custom(DocumentId id) {
        // Looks the entry up again on each call, so it sees the latest name; the id must belong to
        // the manager, since the result is dereferenced unchecked.
        return manager.find_document_entry(id)->untitled.custom_name;
    }
    DocumentManager manager;
};

TEST_F(UntitledNaming, ApplyChecksTheTrimmedNameAndRefusalsKeepTheWindow) {
    const DocumentId id = add();
    struct Case {
        std::string input;
        std::string status;
        bool closes;
        std::optional<std::string> stored;
    };
    // The fifth row counts as unchanged because the fourth stored the same text after trimming.
    // 129 and 128 characters sit on either side of the length limit.
    const Case cases[] = {
        {"   ", "Untitled display name cannot be empty", false, std::nullopt},
        {"two\nlines", "Untitled display name must stay on one line", false, std::nullopt},
        {std::string(129, 'n'), "Untitled display name must be at most 128 characters", false, std::nullopt},
        {"  Scratch notes  ", "Untitled tab renamed", true, "Scratch notes"},
        {"Scratch notes", "The untitled tab name was unchanged", false, "Scratch notes"},
        {std::string(128, 'n'), "Untitled tab renamed", true, std::string(128, 'n')},
    };
    for (const Case& c : cases) {
        const UntitledNameOutcome outcome = apply_untitled_name(manager, id, c.input);
        EXPECT_EQ(outcome.status, c.status) << c.input;
        EXPECT_EQ(outcome.close_window, c.closes) << c.input;
        EXPECT_EQ(custom(id), c.stored) << c.input;
    }
    EXPECT_EQ(apply_untitled_name(manager, std::nullopt, "x").status, "No untitled document selected");
}

TEST_F(UntitledNaming, AutomaticNameAndDocumentsThatAreNotUntitled) {
    const DocumentId id = add();
    EXPECT_EQ(use_automatic_untitled_name(manager, id).status, "Untitled tab already uses its automatic name");
    // No name is stored at this point, yet the request still closes the window, unlike entering
    // the same custom name twice.
    EXPECT_TRUE(use_automatic_untitled_name(manager, id).close_window);
    (void)apply_untitled_name(manager, id, "Mine");
    const UntitledNameOutcome restored = use_automatic_untitled_name(manager, id);
    EXPECT_EQ(restored.status, "Restored automatic untitled tab name");
    EXPECT_TRUE(restored.changed);
    EXPECT_EQ(custom(id), std::nullopt);

    // Having a path is what makes this entry not untitled.
    const DocumentId saved = add("/tmp/file.txt");
    EXPECT_EQ(untitled_name_refusal(manager.find_document_entry(saved)),
              "Only untitled documents can use a custom display name");
    EXPECT_EQ(untitled_name_refusal(nullptr), "Only untitled documents can use a custom display name");
    EXPECT_EQ(untitled_name_refusal(manager.find_document_entry(id)), std::nullopt);
    // Saved since the window opened: the name is not applied.
    EXPECT_EQ(apply_untitled_name(manager, saved, "Mine").status, "The untitled tab name was unchanged");
}

}  // namespace
}  // namespace quillmark
