// The print job's folder on the real file system (refusals, exclusive 0600 files, removal of
// stale print files) and the checks and commands of the hand-off to the spooler.
#include "quillmark/printing/print_job.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "inspect_run.hpp"
#include "test_paths.hpp"
#include "unprivileged.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// Uses lstat, so a symbolic link would be looked at itself and not followed. The mask drops the
// file type and keeps the permission bits with the set-id and sticky bits.
mode_t mode_of(const std::filesystem::path& path) {
    // Cleared first, so a failed lstat yields mode 0 together with the failed check, not a
    // leftover value.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Inside the user's runtime folder the plain name is enough. In the fallback folder, which users
// may share, the user id is added to keep their folders apart. A relative runtime path is treated
// like a missing one.
TEST(PrintFolder, PlaceFollowsTheRuntimeFolder) {
    EXPECT_EQ(print_folder_path(std::string("/run/user/1000"), "/tmp", 1000), "/run/user/1000/Quillmark");
    EXPECT_EQ(print_folder_path(std::nullopt, "/tmp", 1000), "/tmp/Quillmark-1000");
    EXPECT_EQ(print_folder_path(std::string("relative"), "/var/tmp", 7), "/var/tmp/Quillmark-7");
}

TEST(PrintFolder, CreatedPrivateAndFilesCreatedExclusively) {
    ScratchDir dir;
    // Neither "runtime" nor the folder below it exists yet, so this also covers the creation of
    // the missing parents.
    const auto folder = dir / "runtime" / "Quillmark";
    // A fixed time makes the file name predictable: it is built from the number passed in and the
    // milliseconds since 1970.
    const auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(1710000000123));
    const auto file = create_print_file(folder, 4242, now);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->filename(), "print-4242-1710000000123.pdf");
    EXPECT_EQ(mode_of(folder), 0700U);
    EXPECT_EQ(mode_of(*file), 0600U);
    // The same name again is not taken over.
    const auto again = create_print_file(folder, 4242, now);
    ASSERT_FALSE(again);
    // This is the system's text for an existing file. Creation must fail here, because opening the
    // old file instead would let two jobs write to the same document.
    EXPECT_EQ(again.error(), "File exists");
}

// Each folder here has one reason to be refused and is otherwise acceptable, so that the message
// can be tied to that reason.
TEST(PrintFolder, RefusedWhenUnsafe) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "real");
    std::filesystem::create_symlink(dir / "real", dir / "link");
    // The link's target gets the private mode, so that the link itself is the cause of the refusal
    // and not the folder behind it.
    ASSERT_EQ(::chmod((dir / "real").c_str(), 0700), 0);
    dir.write("file", "");
    std::filesystem::create_directories(dir / "open");
    // The mode is set explicitly, since the one given at creation depends on the process's umask.
    ASSERT_EQ(::chmod((dir / "open").c_str(), 0755), 0);
    const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
        {dir / "link", " is a symbolic link"},
        {dir / "file", " is not a folder"},
        {dir / "open", " is open to other users"},
    };
    for (const auto& [folder, reason] : cases) {
        const auto prepared = prepare_print_folder(folder);
        ASSERT_FALSE(prepared) << folder;
        EXPECT_EQ(prepared.error(), "the print folder " + folder.string() + reason);
        // Creating a file goes through the same refusal, so a caller that did not prepare the
        // folder first gets no file in it either.
        EXPECT_FALSE(create_print_file(folder, 1, std::chrono::system_clock::now()));
    }
    EXPECT_EQ(mode_of(dir / "open"), 0755U) << "a refused folder is not changed";
    // Giving a folder to another user needs root, so this case is left out in an ordinary run.
    if (testing::running_as_root()) {
        std::filesystem::create_directories(dir / "foreign");
        // Made private before the change of owner, so that ownership is the one thing wrong with
        // it.
        ASSERT_EQ(::chmod((dir / "foreign").c_str(), 0700), 0);
        ASSERT_EQ(::chown((dir / "foreign").c_str(), testing::unprivileged_uid(), testing::unprivileged_gid()), 0);
        const auto foreign = prepare_print_folder(dir / "foreign");
        ASSERT_FALSE(foreign);
        EXPECT_EQ(foreign.error(), "the print folder " + (dir / "foreign").string() + " belongs to another user");
    }
}

// Creating a new print file also clears old ones. A file goes when its name has the print file's
// form and it is more than about a day old; the kept entries each miss one of the conditions.
TEST(PrintFolder, StalePrintFilesOfTheUserAreRemoved) {
    ScratchDir dir;
    const auto folder = dir / "Quillmark";
    // Prepared before any file is written, so that the folder exists with the private mode that
    // the later call insists on.
    ASSERT_TRUE(prepare_print_folder(folder));
    const auto now = std::chrono::system_clock::now();
    // Writes a file and then moves its modification time back by the given hours. The order
    // matters, since writing afterwards would make the file new again.
    const auto age = [&](const std::string& name, std::chrono::hours hours) {
        const auto path = dir.write("Quillmark/" + name, "%PDF");
        // File times use their own clock in C++20, so the system time has to be converted before
        // it is stored.
        const auto when = std::chrono::file_clock::from_sys(now - hours);
        std::filesystem::last_write_time(path, when);
    };
    // The files of 25 and 23 hours lie on either side of the age limit. The next two are far
    // older, but one has another beginning and the other another extension.
    age("print-1-1.pdf", std::chrono::hours(25));
    age("print-2-2.pdf", std::chrono::hours(23));
    age("other-3.pdf", std::chrono::hours(48));
    age("print-4-4.txt", std::chrono::hours(48));
    // A folder with a fitting name and a sufficient age: it stays, because the clean-up removes
    // files.
    std::filesystem::create_directories(folder / "print-5-5.pdf");
    std::filesystem::last_write_time(folder / "print-5-5.pdf",
                                     std::chrono::file_clock::from_sys(now - std::chrono::hours(48)));
    // The same "now" that the ages were counted from is passed in, so the time the test takes does
    // not shift them across the limit.
    const auto created = create_print_file(folder, 9, now);
    ASSERT_TRUE(created) << created.error();
    EXPECT_FALSE(std::filesystem::exists(folder / "print-1-1.pdf"));
    for (const char* kept : {"print-2-2.pdf", "other-3.pdf", "print-4-4.txt", "print-5-5.pdf"}) {
        EXPECT_TRUE(std::filesystem::exists(folder / kept)) << kept;
    }
}

struct SendCase {
    const char* name;
    // A std::string and not a path or C string, because one case needs a null character inside it.
    std::string pdf;
    std::string printer;
    std::uint32_t copies;
    std::string error;
};

// The checks run in the order document, printer name, copy count. The first row breaks all three
// rules and the quote row the last two, and each reports the earliest.
TEST(SendPdfToPrinter, ChecksInOrder) {
    ScratchDir dir;
    const std::string pdf = dir.write("job.pdf", "%PDF").string();
    const std::string missing = (dir / "gone.pdf").string();
    // The length of 7 is given for the NUL name because a literal alone would end at the null
    // character, leaving "Off". The path with a NUL needs its own check for a similar reason: read
    // as a C string it would end early and name the existing job.pdf.
    const std::vector<SendCase> cases = {
        {"missing file first", missing, "bad\"name", 0, "the print document does not exist: " + missing},
        {"a folder is no document", dir.path().string(), "Office", 1,
         "the print document does not exist: " + dir.path().string()},
        {"empty printer", pdf, "", 1, "the selected printer name is invalid"},
        {"quote", pdf, "Office \"Laser\"", 0, "the selected printer name is invalid"},
        {"CR", pdf, "Office\r", 1, "the selected printer name is invalid"},
        {"LF", pdf, "Office\n", 1, "the selected printer name is invalid"},
        {"NUL", pdf, std::string("Off\0ice", 7), 1, "the selected printer name is invalid"},
        {"no copies", pdf, "Office", 0, "the print copy count must be between 1 and 9999"},
        {"too many copies", pdf, "Office", 10000, "the print copy count must be between 1 and 9999"},
        {"NUL in the path", pdf + std::string(1, '\0') + "x", "Office", 1,
         "the print document path contains a null character"},
    };
    for (const SendCase& c : cases) {
        int launched = 0;
        const auto sent = send_pdf_to_printer(c.pdf, PrinterChoice{c.printer, c.copies}, [&](const ChildCommand&) {
            ++launched;
            return std::expected<void, std::string>();
        });
        ASSERT_FALSE(sent) << c.name;
        EXPECT_EQ(sent.error(), c.error) << c.name;
        // No copy may have been started when a check fails; otherwise the user would be told of an
        // error while paper comes out.
        EXPECT_EQ(launched, 0) << c.name;
    }
}

TEST(SendPdfToPrinter, OneCommandPerCopyUntilOneFails) {
    ScratchDir dir;
    const auto pdf = dir.write("job.pdf", "%PDF");
    std::vector<std::vector<std::string>> commands;
    // Records each command as the program would see it and makes the second one fail. The command
    // is stored before the size is looked at, so a size of 2 means the second call.
    const auto second_fails = [&](const ChildCommand& command) -> std::expected<void, std::string> {
        std::vector<std::string> argv{command.program};
        argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
        commands.push_back(argv);
        if (commands.size() == 2) return std::unexpected(std::string("lp exited with status 1"));
        return {};
    };
    // The name begins with a dash on purpose. It follows -d as that option's value, and the "--"
    // ends the options ahead of the path.
    const auto sent = send_pdf_to_printer(pdf, PrinterChoice{"-Office Laser", 3}, second_fails);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "could not start PDF copy 2 of 3 (lp exited with status 1)");
    // Three copies were asked for and two commands were made: the failure stops the loop, and the
    // message counts the failed copy, not the number already sent.
    ASSERT_EQ(commands.size(), 2U);
    EXPECT_EQ(commands[0], (std::vector<std::string>{"/usr/bin/lp", "-d", "-Office Laser", "--", pdf.string()}));

    // The earlier commands are dropped so that the count below belongs to the single copy.
    commands.clear();
    EXPECT_TRUE(send_pdf_to_printer(pdf, PrinterChoice{"Office", 1}, [&](const ChildCommand& command) {
        commands.push_back({command.program});
        return std::expected<void, std::string>();
    }));
    EXPECT_EQ(commands.size(), 1U);
    // The real launcher reports a spooler that cannot start or that fails, not only a started one.
    const auto no_program = launch_print_copy(ChildCommand{(dir / "no-lp").string(), {}, {}, std::nullopt});
    ASSERT_FALSE(no_program);
    EXPECT_EQ(no_program.error(), "No such file or directory");
    // /bin/false starts properly and exits with 1, so the launcher has to wait for the exit status
    // to see this. The message says "lp" whatever program was run.
    const auto failing = launch_print_copy(ChildCommand{"/bin/false", {}, {}, std::nullopt});
    ASSERT_FALSE(failing);
    EXPECT_EQ(failing.error(), "lp exited with status 1");
    EXPECT_TRUE(launch_print_copy(ChildCommand{"/bin/true", {}, {}, std::nullopt}));
}

TEST(PrintPreview, SuggestedFile) {
    // The last extension is replaced, so a.b.c becomes a.b.pdf, and a name without one gets .pdf
    // added. A document without a path takes its display name and suggests no folder; if that name
    // is empty too, "document" is used.
    const std::vector<std::tuple<std::optional<std::filesystem::path>, std::string, PrintPreviewSuggestion>> cases = {
        {std::filesystem::path("/work/notes.txt"), "notes.txt", {"notes.pdf", std::filesystem::path("/work")}},
        {std::filesystem::path("/work/Makefile"), "Makefile", {"Makefile.pdf", std::filesystem::path("/work")}},
        {std::filesystem::path("/work/a.b.c"), "a.b.c", {"a.b.pdf", std::filesystem::path("/work")}},
        {std::nullopt, "new 1", {"new 1.pdf", std::nullopt}},
        {std::nullopt, "", {"document.pdf", std::nullopt}},
    };
    for (const auto& [path, name, expected] : cases) EXPECT_EQ(print_preview_suggestion(path, name), expected) << name;
    EXPECT_EQ(print_preview_exported_text(3, "DejaVuSansMono.ttf", "/w/n.pdf"),
              "Print preview exported: 3 page(s), DejaVuSansMono.ttf (/w/n.pdf)");
    EXPECT_EQ(print_preview_open_failed_text("/w/n.pdf", "No application"),
              "The PDF was saved to /w/n.pdf.\n\nNo application");
}

TEST(SendPdfToPrinter, StatusTexts) {
    // The number of copies is mentioned when there is more than one; a single copy leaves the
    // brackets out.
    EXPECT_EQ(print_sent_text(3, {"Office Laser", 2}), "Sent 3 page(s) to Office Laser (2 copies)");
    EXPECT_EQ(print_sent_text(1, {"Office Laser", 1}), "Sent 1 page(s) to Office Laser");
    // The generated file is kept after a failed hand-off, and the text tells the user where to
    // find it.
    EXPECT_EQ(print_failed_text("the selected printer name is invalid", "/tmp/p.pdf"),
              "the selected printer name is invalid\n\nThe generated PDF remains at /tmp/p.pdf.");
}

// The outcome is passed as one line of JSON. The writer and the parser have to agree exactly, so a
// change to the format must be made in both.
TEST(PrintDialogOutcome, LinesRoundTripAndAnythingElseIsRefused) {
    using Kind = PrintDialogOutcomeKind;
    // Characters outside ASCII are written as they are, and the printer field may hold a file
    // path. Quotes and line breaks in a message are escaped, which keeps the outcome on a single
    // line.
    const std::vector<std::pair<PrintDialogOutcome, std::string>> lines = {
        {{Kind::sent, {"Office Laser", 2}, ""}, R"({"outcome":"sent","printer":"Office Laser","copies":2})"},
        {{Kind::sent, {"/home/u/Büro.pdf", 1}, ""},
         "{\"outcome\":\"sent\",\"printer\":\"/home/u/B\xC3\xBCro.pdf\",\"copies\":1}"},
        {{Kind::cancelled, {}, ""}, R"({"outcome":"cancelled"})"},
        {{Kind::error, {}, "could not start PDF copy 2 of 3 (lp exited with status 1)"},
         R"j({"outcome":"error","message":"could not start PDF copy 2 of 3 (lp exited with status 1)"})j"},
        {{Kind::error, {}, "a \"quoted\"\nname"}, R"({"outcome":"error","message":"a \"quoted\"\nname"})"},
    };
    for (const auto& [outcome, line] : lines) {
        EXPECT_EQ(print_dialog_outcome_line(outcome), line);
        EXPECT_EQ(parse_print_dialog_outcome(line), outcome) << line;
        // One line break at the end is accepted, so a line can be parsed as it was read.
        EXPECT_EQ(parse_print_dialog_outcome(line + "\n"), outcome) << line;
    }
    // Ill-formed UTF-8 in a printer name is written as U+FFFD, never as a broken line.
    EXPECT_EQ(print_dialog_outcome_line({Kind::sent, {"P\xFF", 1}, ""}),
              "{\"outcome\":\"sent\",\"printer\":\"P\xEF\xBF\xBD\",\"copies\":1}");
    // The parser is strict about the whole line: an unknown outcome, an extra or missing key, a
    // wrong type, a count outside 1 to 9999, a second line or a cut-off object each give no
    // outcome. None of these may pass for a sent or cancelled job.
    for (const std::string_view refused :
         {"", "\n", "cancelled", R"({"outcome":"done"})", R"({"outcome":"cancelled","extra":1})",
          R"({"outcome":"sent","printer":"P"})", R"({"outcome":"sent","printer":"P","copies":0})",
          R"({"outcome":"sent","printer":"P","copies":10000})", R"({"outcome":"sent","printer":"P","copies":-1})",
          R"({"outcome":"sent","printer":7,"copies":1})", R"({"outcome":"error"})", R"(["outcome","cancelled"])",
          "{\"outcome\":\"cancelled\"}\n{\"outcome\":\"cancelled\"}", R"({"outcome":"cancelled")"}) {
        EXPECT_EQ(parse_print_dialog_outcome(refused), std::nullopt) << refused;
    }
}

TEST(HandOffPrintJob, APdfFileTargetGetsACopyAndAPrinterTheSpooler) {
    ScratchDir dir;
    const auto pdf = dir.write("print-1-2.pdf", "%PDF-1.5 job bytes");
    const auto target = dir.path() / "out.pdf";
    // The target starts with other contents, so the checks below show that an existing file is
    // replaced.
    dir.write("out.pdf", "old");
    int launched = 0;
    // Counts the calls and reports success, which tells the two routes apart: a file target must
    // leave the count alone.
    const PrintCopyLauncher launch = [&](const ChildCommand&) -> std::expected<void, std::string> {
        ++launched;
        return {};
    };

    // Several copies to a file write it once; the path is reported as the printer.
    auto outcome = hand_off_print_job(pdf, PrintTarget{target, PrinterChoice{"ignored", 3}}, launch);
    EXPECT_EQ(outcome, (PrintDialogOutcome{PrintDialogOutcomeKind::sent, {target.string(), 1}, ""}));
    EXPECT_EQ(testing::read_file_bytes(target), "%PDF-1.5 job bytes");
    EXPECT_EQ(launched, 0);

    // A missing folder fails without a file left behind; the old target stays when the job is gone.
    outcome = hand_off_print_job(pdf, PrintTarget{dir.path() / "missing" / "out.pdf", {}}, launch);
    EXPECT_EQ(outcome.kind, PrintDialogOutcomeKind::error);
    // The beginning of the message is compared, since what follows the colon is the reason for the
    // failure.
    EXPECT_TRUE(outcome.message.starts_with("could not write " + (dir.path() / "missing" / "out.pdf").string() + ": "))
        << outcome.message;
    // The target still holds the earlier job. The missing document has to be noticed before the
    // target is opened for writing, or the good file would be emptied.
    outcome = hand_off_print_job(dir.path() / "gone.pdf", PrintTarget{target, {}}, launch);
    EXPECT_EQ(outcome.message, "the print document does not exist: " + (dir.path() / "gone.pdf").string());
    EXPECT_EQ(testing::read_file_bytes(target), "%PDF-1.5 job bytes");

    // Without a file target the job goes to the spooler, with one launch for each of the two
    // copies.
    outcome = hand_off_print_job(pdf, PrintTarget{std::nullopt, PrinterChoice{"Office Laser", 2}}, launch);
    EXPECT_EQ(outcome, (PrintDialogOutcome{PrintDialogOutcomeKind::sent, {"Office Laser", 2}, ""}));
    EXPECT_EQ(launched, 2);
    outcome = hand_off_print_job(pdf, PrintTarget{std::nullopt, PrinterChoice{"Office\nLaser", 1}}, launch);
    EXPECT_EQ(outcome, (PrintDialogOutcome{PrintDialogOutcomeKind::error, {}, "the selected printer name is invalid"}));
    // Still 2 from the step before: the name with a line break is refused before anything is
    // launched, and the refusal comes back as an error outcome.
    EXPECT_EQ(launched, 2);
}

}  // namespace
}  // namespace quillmark
