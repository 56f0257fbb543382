/*
 * Drives the opening of Windows shortcuts from the window's side: open_path sends an inspection to
 * the shortcut worker, and applying its reply asks the user, starts a read, asks for a folder to
 * be revealed or reports an error. The two workers run on their own threads, while the host, the
 * file state and the pending lists are changed on the test thread as replies are applied.
 * Receiving blocks until a reply arrives, so a test must not pump more replies than it has
 * requests outstanding. The last test checks the wording of the question without workers.
 */
#include "quillmark/files/shortcut_commands.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/files/file_operations.hpp"
#include "scripted_host.hpp"
#include "shell_link_builder.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;
using testing::ScriptedHost;

// The window thread's side against the real file I/O worker and shortcut worker; revealing a
// folder is replaced by a check that it is still a folder.
class ShortcutCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto lingering = std::make_shared<LingeringThreads>();
        FileIoWorkerParts io = make_file_io_worker(FileIoWorkerConfig{}, clock_, lingering);
        files_.worker = std::move(io.handle);
        read_replies_ = std::move(io.replies);
        io_thread_ = std::move(*spawn_named_worker("quillmark-file-io", std::move(io.coordinator)));
        ShortcutOperations operations;
        // A true result means failure here, so a path that is still a folder gives false. The path
        // is recorded before the check, which is why a folder that has gone shows up in revealed_
        // too.
        operations.open_confirmed_folder = [this](const std::filesystem::path& path) {
            revealed_.push_back(path);
            return !std::filesystem::is_directory(path);
        };
        ShortcutWorkerParts parts = make_shortcut_worker(FileIoWorkerConfig{}, clock_, lingering, operations);
        shortcuts_.worker = std::move(parts.handle);
        shortcut_replies_ = std::move(parts.replies);
        shortcut_thread_ =
            std::move(*spawn_named_worker(std::string(shortcut_coordinator_thread_name), std::move(parts.coordinator)));
        // open_path takes no ShortcutCommands argument; it reaches them through this pointer, so
        // it has to be set before a test opens a shortcut.
        host_.shortcut_commands = &shortcuts_;
    }
    // Handles and receivers are dropped before the joins: a coordinator whose request channel is
    // still open could go on waiting for work, and the join would then hang.
    void TearDown() override {
        files_.worker = {};
        shortcuts_.worker = {};
        read_replies_ = {};
        shortcut_replies_ = {};
        io_thread_.join();
        shortcut_thread_.join();
    }
    // Waits for one inspection or folder reply and applies it on the test thread. A failed ASSERT
    // leaves just this helper, not the calling test, which then goes on with unchanged state.
    void pump_shortcut() {
        auto cell = shortcut_replies_.recv();
        ASSERT_TRUE(cell.has_value());
        apply_shortcut_reply(host_, files_, shortcuts_, *cell);
    }
    void pump_read() {
        auto cell = read_replies_.recv();
        ASSERT_TRUE(cell.has_value());
        apply_file_io_result(host_, files_, *cell);
    }
    // Stores the target as a relative path, so it is looked up beside the shortcut in the scratch
    // folder. The target need not exist, which the error test relies on.
    std::filesystem::path link_to(const std::string& name, const std::u16string& relative_target) {
        testing::ShellLinkFields fields;
        fields.relative_path = relative_target;
        return dir_.write(name, testing::build_shell_link(fields).bytes);
    }
    [[nodiscard]] const DocumentEntry* open_document() const { return host_.manager.active_document_entry(); }

    ManualClock clock_;
    ScriptedHost host_;
    FileOperations files_;
    ShortcutCommands shortcuts_;
    Receiver<FileReadReplyCell> read_replies_;
    Receiver<ShortcutReplyCell> shortcut_replies_;
    std::jthread io_thread_;
    std::jthread shortcut_thread_;
    // Filled by the callback away from the test thread. Tests read it after the reply to the
    // folder request has been received, so the write has already happened.
    std::vector<std::filesystem::path> revealed_;
    ScratchDir dir_;
};

TEST_F(ShortcutCommandsTest, YesOpensTheTargetAndNoTheShortcutFileWithTheRequestsOptions) {
    // Inspection returns canonical paths, so the expected ones are made canonical too; otherwise a
    // temporary folder reached through a symbolic link would fail the comparison.
    const auto target = std::filesystem::canonical(dir_.write("notes.txt", "hello\n"));
    // The upper-case extension is deliberate: open_path has to treat .LNK as a shortcut as well.
    const auto link = link_to("Notes.LNK", u"notes.txt");
    struct Case {
        QuestionAnswer answer;
        std::filesystem::path opened;
    };
    for (const Case& c :
         {Case{QuestionAnswer::yes, target}, Case{QuestionAnswer::no, std::filesystem::canonical(link)}}) {
        // The answer is scripted before the pump because the question is asked and answered inside
        // apply_shortcut_reply, which then starts the read straight away.
        host_.answers = {c.answer};
        OpenFileOptions options;
        options.read_only = true;
        open_path(host_, files_, link, options);
        EXPECT_EQ(host_.last_status(), "Inspecting Windows shortcut metadata…");
        pump_shortcut();
        ASSERT_FALSE(host_.questions.empty());
        const Question& question = host_.questions.back();
        EXPECT_EQ(question.title, "Open Windows shortcut target?");
        EXPECT_EQ(question.text,
                  "Notes.LNK points to the local file notes.txt. Quillmark read the shortcut as metadata and did not "
                  "execute it.\n\nYes opens the resolved target. No opens the .lnk file itself as a document.");
        EXPECT_EQ(question.buttons, QuestionButtons::yes_no);
        EXPECT_EQ(question.icon, MessageLevel::information);
        // Both answers lead to one read, of the target for yes and of the .lnk file for no, so one
        // read reply is due in either round.
        pump_read();
        if (c.answer == QuestionAnswer::yes) {
            ASSERT_NE(open_document(), nullptr);
            EXPECT_EQ(open_document()->path, c.opened);
            EXPECT_TRUE(open_document()->read_only) << "the open options of the request travel with it";
        } else {
            // The shortcut's bytes are binary: the read reached it and waits for an encoding choice.
            ASSERT_TRUE(files_.encoding_choice.has_value()) << host_.last_status();
            EXPECT_EQ(files_.encoding_choice->path, c.opened);
            EXPECT_TRUE(files_.encoding_choice->operation.options.read_only);
        }
        // Holds in the no round as well: a file waiting for its encoding choice no longer counts
        // as a pending operation.
        EXPECT_TRUE(shortcuts_.pending.empty());
        EXPECT_TRUE(files_.pending.empty());
    }
}

TEST_F(ShortcutCommandsTest, ErrorsReachTheStatusAndABoxWithoutAQuestion) {
    // The shortcut itself is well formed; the failure comes from its target, which was never
    // written.
    const auto link = link_to("gone.lnk", u"missing.txt");
    open_path(host_, files_, link, {});
    pump_shortcut();
    // The status line puts a prefix before the reason, while the box carries the bare reason under
    // its own title.
    EXPECT_EQ(host_.last_status(), "Shortcut not opened: the shortcut target does not exist");
    ASSERT_EQ(host_.error_boxes.size(), 1U);
    EXPECT_EQ(host_.error_boxes[0].first, "Could not open Windows shortcut");
    EXPECT_EQ(host_.error_boxes[0].second, "the shortcut target does not exist");
    EXPECT_TRUE(host_.questions.empty());
    EXPECT_EQ(open_document(), nullptr);
}

TEST_F(ShortcutCommandsTest, AFolderIsCheckedAgainThenRevealedOrReportedGone) {
    for (const bool removed_meanwhile : {false, true}) {
        const std::string name = removed_meanwhile ? "gone-folder" : "folder";
        std::filesystem::create_directory(dir_ / name);
        const auto folder = std::filesystem::canonical(dir_ / name);
        // Widening char by char is enough here because both folder names are plain ASCII.
        const auto link = link_to(name + ".lnk", std::u16string(name.begin(), name.end()));
        host_.answers = {QuestionAnswer::yes};
        open_path(host_, files_, link, {});
        // Received by hand instead of through pump_shortcut, so that the folder can be removed
        // after the inspection has succeeded but before its reply is applied and the question
        // answered.
        auto inspected = shortcut_replies_.recv();
        ASSERT_TRUE(inspected.has_value());
        // Removed between the inspection and the user's Yes.
        if (removed_meanwhile) std::filesystem::remove(folder);
        apply_shortcut_reply(host_, files_, shortcuts_, *inspected);
        // Yes on a folder sends a second request to the same shortcut worker instead of a read.
        // The inspection result is not relied on by then, so the next reply is again a shortcut
        // reply.
        EXPECT_EQ(host_.last_status(), "Revalidating shortcut folder target…");
        pump_shortcut();
        EXPECT_EQ(host_.last_status(), removed_meanwhile ? "Could not open shortcut folder target: the confirmed "
                                                           "shortcut folder is no longer available"
                                                         : "Opened local shortcut folder target (1 hop(s))");
        EXPECT_EQ(revealed_.back(), folder);
    }
    EXPECT_EQ(open_document(), nullptr);
}

TEST_F(ShortcutCommandsTest, ASecondInspectionOfTheSamePathWaitsAndCancelledRepliesAreDropped) {
    dir_.write("t.txt", "x");
    const auto link = link_to("t.lnk", u"t.txt");
    host_.answers = {QuestionAnswer::yes};
    open_path(host_, files_, link, {});
    // Opened again before a reply is applied, so the first request is still pending. The repeat
    // adds no second entry and a single reply is due.
    open_path(host_, files_, link, {});
    EXPECT_EQ(host_.last_status(), "This Windows shortcut is already being inspected");
    EXPECT_EQ(shortcuts_.pending.size(), 1U);

    cancel_pending_file_operations(host_, files_, shortcuts_);
    EXPECT_EQ(host_.last_status(), "Cancelling 1 pending file operation…");
    // Counted after the cancelling message, so a message produced while applying the cancelled
    // reply would raise the number. The reply still has to be pumped, as it is what clears the
    // pending entry.
    const std::size_t statuses = host_.statuses.size();
    pump_shortcut();
    EXPECT_TRUE(shortcuts_.pending.empty());
    EXPECT_TRUE(host_.questions.empty());
    EXPECT_EQ(host_.statuses.size(), statuses) << "a cancelled reply is dropped without a word";

    cancel_pending_file_operations(host_, files_, shortcuts_);
    EXPECT_EQ(host_.last_status(), "No file operations are pending");
}

TEST_F(ShortcutCommandsTest, CancellingCountsReadsAndInspectionsTogether) {
    const auto link = link_to("t.lnk", u"t.txt");
    const auto a = dir_.write("a.txt", "a");
    const auto b = dir_.write("b.txt", "b");
    open_path(host_, files_, link, {});
    request_open_file(host_, files_, a, {});
    request_open_file(host_, files_, b, {});
    cancel_pending_file_operations(host_, files_, shortcuts_);
    // One inspection and two reads make three. The count covers both pending lists.
    EXPECT_EQ(host_.last_status(), "Cancelling 3 pending file operations…");
    // Each cancelled request still sends its reply, so one pump per request empties the lists.
    // Shortcut and read replies use separate channels, so their order relative to each other does
    // not matter.
    pump_shortcut();
    pump_read();
    pump_read();
    EXPECT_TRUE(files_.pending.empty());
    EXPECT_TRUE(shortcuts_.pending.empty());
}

TEST(ShortcutQuestion, NamesFallBackWhenAPathHasNone) {
    ShortcutInspection inspection;
    // The root path has no file name, so the text falls back to "local target"; the empty shortcut
    // path falls back to "shortcut" in the same way.
    inspection.target_path = "/";
    inspection.target_kind = ShortcutTargetKind::folder;
    EXPECT_TRUE(shortcut_question_text("", inspection)
                    .starts_with("shortcut points to the local folder local target. Quillmark read"));
}

}  // namespace
}  // namespace quillmark
