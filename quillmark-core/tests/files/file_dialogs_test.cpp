#include "quillmark/files/file_dialogs.hpp"

#include <gtest/gtest.h>

#include "test_paths.hpp"

namespace quillmark {
namespace {

TEST(FileDialogs, TextFilterHoldsTheBuiltInExtensionsInOrder) {
    const FileDialogFilter filter = text_files_filter();
    EXPECT_EQ(filter.name, "Text files");
    ASSERT_EQ(filter.extensions.size(), 202U);
    EXPECT_EQ(filter.extensions.front(), "txt");
    EXPECT_EQ(filter.extensions.back(), "yml");
    EXPECT_EQ(windows_shortcuts_filter().extensions, std::vector<std::string>{"lnk"});
}

TEST(FileDialogs, StartFolderFollowsThePreference) {
    testing::ScratchDir dir;
    DocumentManager manager;
    DefaultDirectoryPreferences preference;
    EXPECT_FALSE(dialog_start_directory(manager, preference));  // no active document
    DocumentContent content;
    content.path = dir / "notes.txt";
    (void)manager.add_document_entry(content, {});
    EXPECT_EQ(dialog_start_directory(manager, preference), dir.path());
    (void)manager.add_document_entry(DocumentContent{}, {});  // untitled and active
    EXPECT_FALSE(dialog_start_directory(manager, preference));

    preference.mode = DefaultDirectoryMode::remember_last_used;
    EXPECT_FALSE(dialog_start_directory(manager, preference));
    preference.mode = DefaultDirectoryMode::fixed;
    std::filesystem::create_directory(dir / "fixed");
    std::filesystem::create_directory_symlink(dir / "fixed", dir / "link");
    preference.directory = dir / "fixed";
    EXPECT_EQ(dialog_start_directory(manager, preference), dir / "fixed");
    preference.directory = dir / "link";
    EXPECT_FALSE(dialog_start_directory(manager, preference));
    preference.directory = dir / "deleted";
    EXPECT_FALSE(dialog_start_directory(manager, preference));
}

}  // namespace
}  // namespace quillmark
