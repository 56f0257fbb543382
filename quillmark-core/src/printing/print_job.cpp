/*
 * Takes a rendered PDF from its temporary file to a printer or to a saved file, and words the
 * result. create_print_file checks the private print folder, sweeps old files out of it and
 * reserves a new name there. hand_off_print_job then either copies the PDF to the chosen file or
 * has send_pdf_to_printer run the spooler command once per copy. The outcome can be written as one
 * line of JSON and read back by a strict parser. The remaining functions build suggested names and
 * messages for the user.
 */
#include "quillmark/printing/print_job.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/paths.hpp"

namespace quillmark {

namespace {

std::string error_text(int err) { return std::generic_category().message(err); }

// Where a spooler that does not end is left running; it is already spooling the copy.
constexpr std::chrono::seconds print_copy_wait{30};

}  // namespace

// A relative runtime folder is ignored, since it would depend on the current directory. The
// fallback carries the user id, so accounts sharing one temporary folder get different names, such
// as /tmp/Quillmark-1000 for user 1000.
std::filesystem::path print_folder_path(const std::optional<std::string>& runtime_folder,
                                        const std::filesystem::path& temporary_folder, uid_t user) {
    if (runtime_folder && std::filesystem::path(*runtime_folder).is_absolute()) {
        return std::filesystem::path(*runtime_folder) / "Quillmark";
    }
    return temporary_folder / fmt::format("Quillmark-{}", user);
}

std::filesystem::path system_print_folder_path() {
    std::optional<std::string> runtime;
    // A variable that is set but empty counts as unset.
    if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value != nullptr && *value != '\0') runtime = value;
    std::error_code ignored;
    // The error_code overload reports failure as an empty path instead of throwing, which leads to
    // the fixed fallback below.
    std::filesystem::path temporary = std::filesystem::temp_directory_path(ignored);
    if (temporary.empty()) temporary = "/tmp";
    return print_folder_path(runtime, temporary, ::geteuid());
}

// Creates the folder if needed, then judges whatever stands at that path. An existing folder with
// wrong permissions is refused rather than changed.
std::expected<void, std::string> prepare_print_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
    if (error) return std::unexpected(error.message());
    // EEXIST is accepted because the checks below apply equally to a new folder and an old one.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(error_text(errno));
    struct stat info {};
    // lstat looks at the entry itself; stat would follow a link and the symbolic link test could
    // not succeed.
    if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(error_text(errno));
    const std::string shown = folder.string();
    if (S_ISLNK(info.st_mode)) return std::unexpected("the print folder " + shown + " is a symbolic link");
    if (!S_ISDIR(info.st_mode)) return std::unexpected("the print folder " + shown + " is not a folder");
    if (info.st_uid != ::geteuid()) return std::unexpected("the print folder " + shown + " belongs to another user");
    // The mask covers the group and other bits: mode 0700 leaves 0 and passes, while 0750 leaves
    // 050 and is refused.
    if ((info.st_mode & 077) != 0) return std::unexpected("the print folder " + shown + " is open to other users");
    return {};
}

// Cleans up as far as it can and reports nothing, so a failure here does not stop a new print job.
void remove_stale_print_files(const std::filesystem::path& folder, std::chrono::system_clock::time_point now) {
    // The checks and deletions below go through this descriptor, so they stay with the opened
    // folder even if its path is later replaced.
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) return;
    // On success the directory stream owns the descriptor and closedir closes it; the separate
    // close is for the failure path alone.
    DIR* dir = ::fdopendir(dir_fd);
    if (dir == nullptr) {
        ::close(dir_fd);
        return;
    }
    const auto limit =
        std::chrono::duration_cast<std::chrono::seconds>((now - stale_print_file_age).time_since_epoch());
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with("print-") || !name.ends_with(".pdf")) continue;
        struct stat info {};
        if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        // Compared in whole seconds, and a file whose time equals the limit is kept.
        if (info.st_mtim.tv_sec >= limit.count()) continue;
        ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// The prefix and suffix have to match the filter in remove_stale_print_files, or old files would
// pile up. Process 42 at 1500 ms after the epoch gives print-42-1500.pdf.
std::string print_file_name(pid_t process, std::chrono::system_clock::time_point now) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return fmt::format("print-{}-{}.pdf", process, ms);
}

// Leaves an empty file behind as a reservation and returns its path for the caller to fill. The
// folder is checked before the sweep, so nothing is deleted from a folder that was refused.
std::expected<std::filesystem::path, std::string> create_print_file(const std::filesystem::path& folder, pid_t process,
                                                                    std::chrono::system_clock::time_point now) {
    if (auto prepared = prepare_print_folder(folder); !prepared) return std::unexpected(prepared.error());
    remove_stale_print_files(folder, now);
    const std::filesystem::path file = folder / print_file_name(process, now);
    // O_EXCL makes an existing name an error, so two calls by one process in the same millisecond
    // cannot end up sharing a file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(error_text(errno));
    ::close(fd);
    return file;
}

ChildCommand print_copy_command(const std::filesystem::path& pdf, std::string_view printer) {
    ChildCommand command = child_command_without_secrets(std::string(print_spooler_program));
    // The double dash ends the options, so a path that begins with a dash is still taken as a
    // file. No copy count is passed, because the caller launches the command once for each copy.
    command.arguments = {"-d", std::string(printer), "--", pdf.string()};
    return command;
}

std::expected<void, std::string> launch_print_copy(const ChildCommand& command) {
    auto started = start_child(command, ChildStart{});
    if (!started) return std::unexpected(error_text(started.error()));
    const auto status = wait_child_until(started->pid, std::chrono::steady_clock::now() + print_copy_wait);
    // No status by the deadline is reported as success, so a later failure of the spooler does not
    // reach the caller.
    if (!status) return {};
    // WEXITSTATUS means something only after WIFEXITED, hence the repeated test; what remains is
    // read as death by signal.
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return {};
    if (WIFEXITED(*status)) return std::unexpected(fmt::format("lp exited with status {}", WEXITSTATUS(*status)));
    return std::unexpected(fmt::format("lp ended by signal {}", WTERMSIG(*status)));
}

// Checks the path, printer name and copy count before the first launch, so bad input prints
// nothing.
std::expected<void, std::string> send_pdf_to_printer(const std::filesystem::path& pdf, const PrinterChoice& choice,
                                                     const PrintCopyLauncher& launch) {
    const std::string path = pdf.string();
    struct stat info {};
    // A path with a NUL cannot be looked up: the system would see only the part before it.
    if (path.find('\0') != std::string::npos)
        return std::unexpected("the print document path contains a null character");
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::unexpected("the print document does not exist: " + path);
    }
    // The explicit length 4 is needed because the set begins with NUL; without it the view would
    // be empty and match nothing.
    if (choice.printer.empty() || choice.printer.find_first_of(std::string_view("\0\r\n\"", 4)) != std::string::npos) {
        return std::unexpected("the selected printer name is invalid");
    }
    if (choice.copies < 1 || choice.copies > 9999)
        return std::unexpected("the print copy count must be between 1 and 9999");
    // Stops at the first failure without taking back earlier copies: if copy 2 of 3 fails, copy 1
    // has already been launched.
    for (std::uint32_t copy = 1; copy <= choice.copies; ++copy) {
        if (auto launched = launch(print_copy_command(pdf, choice.printer)); !launched) {
            return std::unexpected(
                fmt::format("could not start PDF copy {} of {} ({})", copy, choice.copies, launched.error()));
        }
    }
    return {};
}

// Writes the form that parse_print_dialog_outcome accepts, with exactly the keys that belong to
// the kind. Adding a key here means adding it to the parser too.
std::string print_dialog_outcome_line(const PrintDialogOutcome& outcome) {
    nlohmann::ordered_json line;
    switch (outcome.kind) {
        case PrintDialogOutcomeKind::sent:
            line["outcome"] = "sent";
            line["printer"] = outcome.sent.printer;
            line["copies"] = outcome.sent.copies;
            break;
        case PrintDialogOutcomeKind::cancelled:
            line["outcome"] = "cancelled";
            break;
        case PrintDialogOutcomeKind::error:
            line["outcome"] = "error";
            line["message"] = outcome.message;
            break;
    }
    // Compact output escapes line breaks inside strings, which keeps the result on one line. The
    // replace handler substitutes bytes that are not UTF-8, where the default handler would throw.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Accepts one JSON object with or without a final newline, and gives nullopt for anything that
// does not match one of the three shapes exactly.
std::optional<PrintDialogOutcome> parse_print_dialog_outcome(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.find('\n') != std::string_view::npos) return std::nullopt;
    // With exceptions turned off, bad input yields a discarded value, which is not an object and
    // so fails the next test.
    const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    if (!value.is_object() || !value.contains("outcome") || !value["outcome"].is_string()) return std::nullopt;
    const std::string kind = value["outcome"].get<std::string>();
    // Equal size plus the presence of each name rules out extra keys, as the names passed in are
    // distinct.
    const auto only = [&](std::initializer_list<std::string_view> names) {
        if (value.size() != names.size()) return false;
        for (std::string_view name : names) {
            if (!value.contains(name)) return false;
        }
        return true;
    };
    PrintDialogOutcome outcome;
    // Returned as constructed, so PrintDialogOutcome has to default to the cancelled kind.
    if (kind == "cancelled" && only({"outcome"})) return outcome;
    if (kind == "error" && only({"outcome", "message"}) && value["message"].is_string()) {
        outcome.kind = PrintDialogOutcomeKind::error;
        outcome.message = value["message"].get<std::string>();
        return outcome;
    }
    // Testing for an unsigned number first turns away -1 and 1.5. The range is checked at 64 bits,
    // so the later narrowing to 32 bits cannot cut a large value down to a valid one.
    if (kind == "sent" && only({"outcome", "printer", "copies"}) && value["printer"].is_string() &&
        value["copies"].is_number_unsigned() && value["copies"].get<std::uint64_t>() >= 1 &&
        value["copies"].get<std::uint64_t>() <= 9999) {
        outcome.kind = PrintDialogOutcomeKind::sent;
        outcome.sent = PrinterChoice{value["printer"].get<std::string>(), value["copies"].get<std::uint32_t>()};
        return outcome;
    }
    return std::nullopt;
}

// Streams the PDF through an atomic writer, and commits after the whole source has been read; the
// error returns before that leave without committing.
std::expected<void, std::string> copy_print_pdf(const std::filesystem::path& pdf, const std::filesystem::path& target) {
    std::ifstream in(pdf, std::ios::binary);
    if (!in) return std::unexpected("could not read " + display_path(pdf));
    auto writer = AtomicFileWriter::create(target, SymlinkPolicy::follow);
    if (!writer) return std::unexpected("could not write " + display_path(target) + ": " + writer.error().message);
    std::string block(1 << 16, '\0');
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        // The last read usually comes up short and sets the fail bit, yet its bytes still count: a
        // 70000-byte file arrives as 65536 and then 4464.
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        if (auto written = writer->write(std::string_view(block.data(), got)); !written)
            return std::unexpected("could not write " + display_path(target) + ": " + written.error().message);
    }
    // Reaching the end sets the eof and fail bits but not bad, so this picks out real read errors.
    if (in.bad()) return std::unexpected("could not read " + display_path(pdf));
    if (auto committed = writer->commit(); !committed)
        return std::unexpected("could not write " + display_path(target) + ": " + committed.error().message);
    return {};
}

// A chosen PDF file takes precedence over the printer, and in that case the launcher is not used.
PrintDialogOutcome hand_off_print_job(const std::filesystem::path& pdf, const PrintTarget& target,
                                      const PrintCopyLauncher& launch) {
    PrintDialogOutcome outcome;
    const auto failed = [&](std::string message) {
        outcome.kind = PrintDialogOutcomeKind::error;
        outcome.message = std::move(message);
        return outcome;
    };
    if (target.pdf_file) {
        struct stat info {};
        if (::stat(pdf.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return failed("the print document does not exist: " + pdf.string());
        if (auto copied = copy_print_pdf(pdf, *target.pdf_file); !copied) return failed(copied.error());
        outcome.kind = PrintDialogOutcomeKind::sent;
        // The saved file stands in for the printer name with one copy, so both routes report
        // through the same outcome fields.
        outcome.sent = PrinterChoice{display_path(*target.pdf_file), 1};
        return outcome;
    }
    if (auto sent = send_pdf_to_printer(pdf, target.printer, launch); !sent) return failed(sent.error());
    outcome.kind = PrintDialogOutcomeKind::sent;
    outcome.sent = target.printer;
    return outcome;
}

// Uses the document's path when it has one, otherwise its display name. With /a/notes.txt the
// suggestion is notes.pdf in folder /a; a bare name leaves the folder unset.
PrintPreviewSuggestion print_preview_suggestion(const std::optional<std::filesystem::path>& path,
                                                std::string_view display_name) {
    std::filesystem::path suggested = path ? *path : std::filesystem::path(std::string(display_name));
    suggested.replace_extension("pdf");
    PrintPreviewSuggestion suggestion{suggested.filename().string(), std::nullopt};
    // Replacing the extension of an empty name yields just ".pdf", which needs a proper name in
    // its place.
    if (suggestion.file_name.empty() || suggestion.file_name == ".pdf") suggestion.file_name = "document.pdf";
    if (!suggested.parent_path().empty()) suggestion.folder = suggested.parent_path();
    return suggestion;
}

std::string print_preview_exported_text(std::size_t pages, std::string_view font, std::string_view shown_path) {
    return fmt::format("Print preview exported: {} page(s), {} ({})", pages, font, shown_path);
}

std::string print_preview_open_failed_text(std::string_view shown_path, std::string_view error) {
    return fmt::format("The PDF was saved to {}.\n\n{}", shown_path, error);
}

// The page count is for a single copy and is not multiplied: 5 pages in 3 copies reads "Sent 5
// page(s)" followed by "(3 copies)".
std::string print_sent_text(std::size_t pages, const PrinterChoice& choice) {
    std::string text = fmt::format("Sent {} page(s) to {}", pages, choice.printer);
    if (choice.copies > 1) text += fmt::format(" ({} copies)", choice.copies);
    return text;
}

std::string print_failed_text(std::string_view error, std::string_view shown_path) {
    return fmt::format("{}\n\nThe generated PDF remains at {}.", error, shown_path);
}

}  // namespace quillmark
