/*
 * Drives the Monitoring, read-only and move-to-trash commands against a scripted host, and checks
 * what the user is told together with the state left behind. Each command gets the host, which
 * keeps the documents and records statuses, questions, error boxes, watched paths and trashed
 * paths. Answers and a trash failure must be put into the host before the call, because the
 * command asks and acts within it. The file attribute and trash tests work on real files in a
 * scratch directory, so the result on disk is checked as well as the messages.
 */
#include "quillmark/files/file_modes.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "scripted_host.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;
using testing::ScriptedHost;

// The mask drops the file type bits that stat puts in the same field: a regular file with st_mode
// 0100444 gives 0444. A failed stat is recorded without ending the test, and the zeroed struct
// then yields 0.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(Monitoring, ItsRefusalsComeInOrderAndStartingLocksEditing) {
    // Rows with several obstacles fix the order of the checks: a missing path is reported before
    // unsaved edits, and unsaved edits before read-only mode. The first row has a path and both
    // other obstacles, so the edits are named; the second has edits but no path, so the path wins.
    const struct {
        bool has_path;
        bool dirty;
        bool read_only;
        const char* status;
    } refusals[] = {
        {true, true, true, "Save pending edits before starting Monitoring"},
        {false, true, false, "Save the document before starting Monitoring"},
        {false, false, true, "Save the document before starting Monitoring"},
        {true, false, true, "Disable read-only mode before starting Monitoring"},
    };
    // A fresh host for each row keeps the statuses and watched paths of one refusal out of the
    // next.
    for (const auto& r : refusals) {
        ScriptedHost host;
        const DocumentId id = host.add(
            r.has_path ? std::optional<std::filesystem::path>("/logs/app.log") : std::nullopt, "text", r.dirty);
        host.manager.find_document_entry(id)->read_only = r.read_only;
        toggle_monitoring(host);
        EXPECT_EQ(host.last_status(), r.status);
        EXPECT_FALSE(host.manager.find_document_entry(id)->monitoring);
        // A refusal must come before the watch is set up, or a document that is not monitored
        // would still be watched.
        EXPECT_TRUE(host.watched.empty());
    }

    ScriptedHost host;
    toggle_monitoring(host);
    EXPECT_EQ(host.last_status(), "No active editor");
    const DocumentId id = host.add(std::filesystem::path("/logs/app.log"), "text");
    toggle_monitoring(host);
    // This reference is read again after the later toggles, so the entry has to stay in place; no
    // document is added or closed in between.
    const DocumentEntry& entry = *host.manager.find_document_entry(id);
    EXPECT_TRUE(entry.monitoring);
    EXPECT_TRUE(entry.read_only);
    EXPECT_EQ(host.watched, std::vector<std::filesystem::path>{"/logs/app.log"});
    EXPECT_EQ(host.popup_closes, 1);
    EXPECT_EQ(host.last_status(), "Monitoring app.log — external changes reload automatically");

    // Read-only mode cannot change under Monitoring; stopping Monitoring leaves it too.
    toggle_read_only(host, id);
    EXPECT_EQ(host.last_status(), "Disable Monitoring before changing read-only mode");
    EXPECT_TRUE(entry.read_only);
    // Stopping can clear read-only mode without losing a lock the user had set, since starting is
    // refused while that mode is on.
    toggle_monitoring(host);
    EXPECT_FALSE(entry.monitoring);
    EXPECT_FALSE(entry.read_only);
    EXPECT_EQ(host.last_status(), "Monitoring stopped — editing is available");
}

TEST(ReadOnlyMode, TogglesWithItsTextsAndReportsGoneDocuments) {
    ScriptedHost host;
    toggle_active_read_only(host);
    EXPECT_EQ(host.last_status(), "No active editor");
    const DocumentId id = host.add(std::nullopt, "text");
    toggle_active_read_only(host);
    EXPECT_TRUE(host.manager.find_document_entry(id)->read_only);
    EXPECT_EQ(host.last_status(), "Read-only mode enabled — editing is locked");
    toggle_read_only(host, id);
    EXPECT_FALSE(host.manager.find_document_entry(id)->read_only);
    EXPECT_EQ(host.last_status(), "Read-only mode disabled — editing is available");
    // The host holds one document, so this id matches none; the command has to answer with a
    // status rather than use a missing entry.
    toggle_read_only(host, id + 100);
    EXPECT_EQ(host.last_status(), "Document is no longer open");
}

TEST(ReadOnlyAttribute, ClearsEveryWriteBitAndGivesWriteAccessBackToTheOwnerOnly) {
    ScratchDir dir;
    const auto path = dir.write("shared.txt", "x");
    // The mode is set explicitly because the one given at creation depends on the process umask.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ScriptedHost host;
    const DocumentId id = host.add(path, "x");
    EXPECT_EQ(file_read_only_attribute(path), ReadOnlyAttribute::writable);

    toggle_file_read_only_attribute(host, id);
    // Clearing the write bits of owner, group and others takes 0666 to 0444.
    EXPECT_EQ(mode_of(path), 0444U);
    EXPECT_EQ(file_read_only_attribute(path), ReadOnlyAttribute::read_only);
    EXPECT_EQ(host.last_status(), "Made the file read-only on disk");
    toggle_file_read_only_attribute(host, id);
    // The owner's bit alone comes back, 0444 | 0200 = 0644, so two toggles do not restore the
    // original 0666.
    EXPECT_EQ(mode_of(path), 0644U);
    EXPECT_EQ(host.last_status(), "Made the file writable on disk");
    // The document's own mode is not the file's.
    EXPECT_FALSE(host.manager.find_document_entry(id)->read_only);

    std::filesystem::remove(path);
    // Taken before the failing call, so the last check can show that the failure is reported in an
    // error box and adds no status.
    const std::size_t statuses = host.statuses.size();
    EXPECT_EQ(file_read_only_attribute(path), ReadOnlyAttribute::unreadable);
    toggle_file_read_only_attribute(host, id);
    ASSERT_EQ(host.error_boxes.size(), 1U);
    EXPECT_EQ(host.error_boxes[0], std::make_pair(std::string("Could not change file attribute"),
                                                  std::string("The file no longer exists.")));
    EXPECT_EQ(host.statuses.size(), statuses);
}

TEST(FileMoveErrors, Texts) {
    using Kind = FileMoveError::Kind;
    // The trash and update failures append the detail after a colon; the other three kinds have a
    // fixed sentence and carry an empty detail.
    const std::pair<FileMoveError, const char*> cases[] = {
        {{Kind::trash_failed, "busy"}, "could not move the file to the operating system trash: busy"},
        {{Kind::source_not_file, {}}, "the source path does not name a file"},
        {{Kind::destination_exists, {}}, "a file or folder already exists at the destination"},
        {{Kind::identical_paths, {}}, "the source and destination paths are the same"},
        {{Kind::update_failed, "Permission denied"}, "could not update the file: Permission denied"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(file_move_error_text(error), text);
}

// GoogleTest builds this fixture anew for each test, so the host's records, the closed-document
// records and the directory are not shared between tests.
class TrashTest : public ::testing::Test {
protected:
    FileOperations files;
    ScriptedHost host;
    ScratchDir dir;
};

TEST_F(TrashTest, ADirtyDocumentAsksTheLongerQuestionAndLeavesWithoutATraceOnYes) {
    const auto path = dir.write("notes.txt", "saved");
    host.settings_record.recent_files = {path, "/other.txt"};
    // A second open document and a second recent file show that the move removes just the entries
    // of the trashed path.
    const DocumentId keep = host.add(std::nullopt, "other");
    const DocumentId id = host.add(path, "saved, then edited", true);
    host.answers = {QuestionAnswer::yes};
    move_document_to_trash(host, files, id);
    ASSERT_EQ(host.questions.size(), 1U);
    EXPECT_EQ(host.questions[0].title, "Move to Recycle Bin");
    EXPECT_EQ(host.questions[0].text,
              display_path(path) +
                  "\n\nThis file has unsaved changes. Moving it to the operating system trash will discard those "
                  "changes and close every view of the tab. Continue?");
    EXPECT_EQ(host.trashed, std::vector<std::filesystem::path>{path});
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(host.manager.find_document_entry(id), nullptr);
    EXPECT_NE(host.manager.find_document_entry(keep), nullptr);
    // A trashed document must not be kept among the closed ones, unlike what a plain look at the
    // missing entry could reveal.
    EXPECT_TRUE(files.closed.records().empty());
    EXPECT_EQ(host.settings_record.recent_files, std::vector<std::filesystem::path>{"/other.txt"});
    EXPECT_EQ(host.last_status(), "Moved " + display_path(path) + " to the operating system trash");
}

TEST_F(TrashTest, NoLinksGoneFilesAndRefusalsChangeNothing) {
    const auto path = dir.write("clean.txt", "text");
    const DocumentId id = host.add(path, "text");
    host.answers = {QuestionAnswer::no};
    move_document_to_trash(host, files, id);
    EXPECT_EQ(host.questions.back().text,
              display_path(path) + "\n\nMove this file to the operating system trash and close every view of the tab?");
    EXPECT_EQ(host.last_status(), "File deletion cancelled");

    // With the answer now yes, the move gets as far as the host's trash and fails there; the
    // document stays open, which the loop below relies on.
    host.trash_error = "Operation not permitted";
    host.answers = {QuestionAnswer::yes};
    move_document_to_trash(host, files, id);
    EXPECT_EQ(host.last_status(), "File deletion failed");
    ASSERT_EQ(host.error_boxes.size(), 1U);
    EXPECT_EQ(host.error_boxes.back().first, "Could not move file to trash");
    EXPECT_EQ(host.error_boxes.back().second,
              "could not move the file to the operating system trash: Operation not permitted");

    // A link, or a file gone between the question and the move, is not a file to move.
    const auto target = dir.write("target.txt", "t");
    const auto link = dir / "link.txt";
    std::filesystem::create_symlink(target, link);
    const DocumentId linked = host.add(link, "t");
    // Takes the file away behind its still open document, so the id remains valid while its path
    // names nothing.
    std::filesystem::remove(path);
    for (const DocumentId each : {id, linked}) {
        host.answers = {QuestionAnswer::yes};
        move_document_to_trash(host, files, each);
        EXPECT_EQ(host.error_boxes.back().second, "the source path does not name a file");
        EXPECT_NE(host.manager.find_document_entry(each), nullptr);
    }
    EXPECT_TRUE(std::filesystem::exists(target));
    // The one entry is the attempt that failed with the scripted error; neither the missing file
    // nor the link got as far as the host's trash.
    EXPECT_EQ(host.trashed.size(), 1U);
}

}  // namespace
}  // namespace quillmark
