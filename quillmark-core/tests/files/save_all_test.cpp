/*
 * Checks saving several documents in a row and the questions asked before exit. A save chain works
 * through the documents in order and stops at one that needs a dialog or an upload; the scripted
 * host keeps the pending step, and the test resumes the chain by answering the dialog or calling
 * the follow-up. The exit sequence asks about dirty documents, then runs its steps in a fixed
 * order, and returns true when the window stays open.
 */
#include "quillmark/files/save_all.hpp"

#include <gtest/gtest.h>

#include "scripted_host.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::read_file_bytes;
using testing::ScratchDir;
using testing::ScriptedHost;

struct ThreeDocuments {
    ScratchDir dir;
    ScriptedHost host;
    DocumentId first = 0, untitled = 0, third = 0;

    ThreeDocuments() {
        // Without this the chain would begin with a question; the test of that question turns it
        // on again.
        host.settings_record.misc.confirm_save_all = false;
        first = host.add(dir.write("1.txt", "old"), "old");
        untitled = host.add(std::nullopt, "");
        third = host.add(dir.write("3.txt", "old"), "old");
        // Makes all three documents dirty in memory while the files on disk keep "old", so reading
        // a file back shows whether it was saved.
        for (DocumentId id : {first, untitled, third}) record_document_change(host.manager, id, Rope("new"), 0);
    }
    bool dirty(DocumentId id) { return host.manager.find_document_entry(id)->dirty; }
};

TEST(SaveAll, PausesForTheDialogOfAnUntitledDocumentAndResumes) {
    ThreeDocuments t;
    save_all_documents(t.host);
    EXPECT_FALSE(t.dirty(t.first));
    ASSERT_EQ(t.host.dialogs.size(), 1U);
    // The untitled document was added second, hence its name "new 2".
    EXPECT_EQ(t.host.dialogs[0].title, "Save new 2");
    EXPECT_TRUE(t.dirty(t.third)) << "the chain waits for the dialog";
    // The answer saves the untitled document and lets the chain go on to the third, so the final
    // count covers documents from before and after the pause.
    t.host.answer_dialog(t.dir / "2.txt");
    EXPECT_EQ(t.host.last_status(), "Saved 3 documents");
    EXPECT_EQ(read_file_bytes(t.dir / "2.txt"), "new");
    EXPECT_EQ(read_file_bytes(t.dir / "3.txt"), "new");
}

TEST(SaveAll, CancellingTheDialogStopsTheChain) {
    ThreeDocuments t;
    save_all_documents(t.host);
    t.host.answer_dialog(std::nullopt);
    // The first document was saved before the dialog opened and stays saved; cancelling ends the
    // chain but undoes nothing.
    EXPECT_EQ(t.host.last_status(), "Save All cancelled after saving 1 document");
    EXPECT_TRUE(t.dirty(t.third));
}

TEST(SaveAll, ConfirmationNothingToSaveClosedDocumentsAndSelections) {
    ThreeDocuments t;
    t.host.settings_record.misc.confirm_save_all = true;
    t.host.answers = {QuestionAnswer::no};
    save_all_documents(t.host);
    EXPECT_EQ(t.host.questions.back().text, "Save all 3 modified documents?");
    EXPECT_EQ(t.host.questions.back().icon, MessageLevel::information);
    EXPECT_EQ(t.host.last_status(), "Save All cancelled");

    // The refusal above left all three documents dirty. The id 999 belongs to no document and is
    // passed over, so the count is 2.
    save_selected_documents(t.host, {t.first, 999, t.third});
    EXPECT_EQ(t.host.last_status(), "Saved 2 documents");
    // Already saved by the call before, so it is skipped and the count is 0.
    save_selected_documents(t.host, {t.first});
    EXPECT_EQ(t.host.last_status(), "Saved 0 documents");

    ScriptedHost clean;
    clean.add(std::nullopt, "");
    save_all_documents(clean);
    EXPECT_EQ(clean.last_status(), "All documents are already saved");
}

TEST(SaveAll, RemoteDocumentPausesTheChainUntilItsUploadEnds) {
    ThreeDocuments t;
    t.host.manager.find_document_entry(t.first)->remote_origin = RemoteFileOrigin{.relative_name = "1.txt"};
    save_selected_documents(t.host, {t.first, t.third});
    // The remote document comes first and its upload has not ended, so the third is not yet
    // touched.
    EXPECT_TRUE(t.dirty(t.third));
    ASSERT_EQ(t.host.remote_follow_ups.size(), 1U);
    // Stands for the end of the upload: the chain goes on with the third document, and the remote
    // one counts as saved.
    t.host.remote_follow_ups[0]();
    EXPECT_EQ(t.host.last_status(), "Saved 2 documents");
}

TEST(ExitSequence, AsksPerDirtyDocumentInTabOrder) {
    {
        ThreeDocuments t;
        // One answer for each document in tab order: the first two changes are dropped and only
        // 3.txt is written. False means that the exit may go on.
        t.host.answers = {QuestionAnswer::no, QuestionAnswer::no, QuestionAnswer::yes};
        EXPECT_FALSE(confirm_exit_documents(t.host));
        ASSERT_EQ(t.host.questions.size(), 3U);
        EXPECT_EQ(t.host.questions[0].title, "Unsaved changes");
        EXPECT_EQ(t.host.questions[0].text, "Save changes to \"1.txt\" before exiting Quillmark?");
        EXPECT_EQ(read_file_bytes(t.dir / "1.txt"), "old");
        EXPECT_EQ(read_file_bytes(t.dir / "3.txt"), "new");
        EXPECT_TRUE(t.host.activated.empty()) << "documents are not activated";
    }
    {
        ThreeDocuments t;
        t.host.answers = {QuestionAnswer::cancel};
        bool persisted = false;
        EXPECT_TRUE(request_exit(t.host, ExitSteps{{}, {}, [&] { persisted = true; }, {}}));
        EXPECT_EQ(t.host.last_status(), "Exit cancelled");
        // The cancel comes before the settings step, so nothing is persisted.
        EXPECT_FALSE(persisted);
        EXPECT_EQ(read_file_bytes(t.dir / "1.txt"), "old");
    }
    {
        // Yes on an untitled document opens the blocking dialog; closing it cancels the exit.
        ThreeDocuments t;
        t.host.answers = {QuestionAnswer::yes, QuestionAnswer::yes};
        EXPECT_TRUE(confirm_exit_documents(t.host));
        // The waiting text comes just before the cancel text, so it is second from the end.
        EXPECT_EQ(t.host.statuses[t.host.statuses.size() - 2], "Waiting to close new 2");
        EXPECT_EQ(t.host.dialogs.back().title, "Save new 2");
        EXPECT_EQ(t.host.last_status(), "Exit cancelled");
    }
}

TEST(ExitSequence, TheUpdateHandOffRunsAfterTheSettingsAndCanKeepTheWindowOpen) {
    for (const bool handoff_fails : {false, true}) {
        ScriptedHost host;
        std::vector<std::string> steps;
        ExitSteps exit;
        exit.persist_settings = [&] { steps.push_back("settings"); };
        exit.hand_off_update = [&] {
            steps.push_back("hand-off");
            // True keeps the window open. The background work is then not stopped, since the
            // program runs on, while the settings are already stored in both cases.
            return handoff_fails;
        };
        exit.stop_background_work = [&] { steps.push_back("stop"); };
        EXPECT_EQ(request_exit(host, exit), handoff_fails);
        const std::vector<std::string> expected = handoff_fails
                                                      ? std::vector<std::string>{"settings", "hand-off"}
                                                      : std::vector<std::string>{"settings", "hand-off", "stop"};
        EXPECT_EQ(steps, expected);
    }
}

}  // namespace
}  // namespace quillmark
