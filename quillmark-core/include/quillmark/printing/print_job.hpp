// The print job's files and its hand-off to the printer. A print PDF is a copy of the document, so
// it lives in a per-user folder that nobody else can enter or replace ($XDG_RUNTIME_DIR/Quillmark,
// else <temp>/Quillmark-<uid>, mode 0700), each file created exclusively with mode 0600; the
// user's own print files older than a day are removed when a job starts. Printing hands the file
// to the system spooler (`lp`), one started program per copy, never through a shell.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/base/child_process.hpp"

namespace quillmark {

inline constexpr std::string_view print_prepare_failed_title = "Could not prepare print job";
inline constexpr std::string_view print_failed_title = "Could not print document";
inline constexpr std::string_view print_cancelled_text = "Print cancelled";
inline constexpr std::string_view no_document_to_print_text = "No document is available to print";
inline constexpr std::string_view no_document_to_preview_text = "No document is available to preview";
inline constexpr std::string_view print_preview_cancelled_text = "Print preview cancelled";
inline constexpr std::string_view print_preview_failed_title = "Could not create print preview";
inline constexpr std::string_view print_preview_open_failed_title = "Could not open print preview";
inline constexpr std::string_view print_spooler_program = "/usr/bin/lp";
// Print files of the user's own that are older than this are removed when a job starts.
inline constexpr std::chrono::hours stale_print_file_age{24};

// The printer the print dialog returned and how many copies were asked for.
struct PrinterChoice {
    std::string printer;
    std::uint32_t copies = 1;
};

// The folder print files go to: $XDG_RUNTIME_DIR/Quillmark when that variable is an absolute
// path, else <temporary folder>/Quillmark-<uid>.
[[nodiscard]] std::filesystem::path print_folder_path(const std::optional<std::string>& runtime_folder,
                                                      const std::filesystem::path& temporary_folder, uid_t user);
// The same from this process's environment and user.
[[nodiscard]] std::filesystem::path system_print_folder_path();

// Creates the folder (and missing parents) with mode 0700 and checks it: a symbolic link, a
// non-folder, a folder of another user or one that others may enter is refused with a message.
[[nodiscard]] std::expected<void, std::string> prepare_print_folder(const std::filesystem::path& folder);

// Removes the user's own regular files named "print-*.pdf" in the folder last written before
// `now` minus a day; nothing else is touched. Errors are ignored: this is housekeeping.
void remove_stale_print_files(const std::filesystem::path& folder, std::chrono::system_clock::time_point now);

// "print-{pid}-{milliseconds since 1970}.pdf"
[[nodiscard]] std::string print_file_name(pid_t process, std::chrono::system_clock::time_point now);

// Prepares the folder, removes stale print files and creates a new, empty print file exclusively
// with mode 0600; its path, or the system's error text.
[[nodiscard]] std::expected<std::filesystem::path, std::string> create_print_file(
    const std::filesystem::path& folder, pid_t process, std::chrono::system_clock::time_point now);

// The command that hands one copy to the spooler: lp -d PRINTER -- PDF.
[[nodiscard]] ChildCommand print_copy_command(const std::filesystem::path& pdf, std::string_view printer);

// Starts one copy's command; an error detail when it could not be started or failed.
using PrintCopyLauncher = std::function<std::expected<void, std::string>(const ChildCommand& command)>;
// Starts the command and waits (bounded) for it; a non-zero exit is a failure.
[[nodiscard]] std::expected<void, std::string> launch_print_copy(const ChildCommand& command);

// The checks in order, then one command per copy; the first failure stops the loop (copies
// already handed over stay with the spooler).
[[nodiscard]] std::expected<void, std::string> send_pdf_to_printer(const std::filesystem::path& pdf,
                                                                   const PrinterChoice& choice,
                                                                   const PrintCopyLauncher& launch);

// Where the print dialog sends the job: a printer of the spooler, or a PDF file written in place of
// a PDF printer (reported under its path, written once whatever the copy count).
struct PrintTarget {
    std::optional<std::filesystem::path> pdf_file;
    PrinterChoice printer;
};

// What the print dialog program reports on its one output line, after its hand-off:
// {"outcome":"sent","printer":NAME,"copies":N}, {"outcome":"cancelled"} or
// {"outcome":"error","message":TEXT}.
enum class PrintDialogOutcomeKind : std::uint8_t { sent, cancelled, error };
struct PrintDialogOutcome {
    PrintDialogOutcomeKind kind = PrintDialogOutcomeKind::cancelled;
    PrinterChoice sent;
    std::string message;
    friend bool operator==(const PrintDialogOutcome& a, const PrintDialogOutcome& b) {
        return a.kind == b.kind && a.sent.printer == b.sent.printer && a.sent.copies == b.sent.copies &&
               a.message == b.message;
    }
};
// The line without its line break; compact, non-ASCII as UTF-8 (ill-formed bytes as U+FFFD).
[[nodiscard]] std::string print_dialog_outcome_line(const PrintDialogOutcome& outcome);
// None for anything but one such line.
[[nodiscard]] std::optional<PrintDialogOutcome> parse_print_dialog_outcome(std::string_view line);

// A PDF printer's stand-in: the job's file copied, atomically, to the chosen path.
[[nodiscard]] std::expected<void, std::string> copy_print_pdf(const std::filesystem::path& pdf,
                                                              const std::filesystem::path& target);
// The hand-off once a target is chosen: the PDF copied to its file, or `send_pdf_to_printer`.
[[nodiscard]] PrintDialogOutcome hand_off_print_job(const std::filesystem::path& pdf, const PrintTarget& target,
                                                    const PrintCopyLauncher& launch);

// Where print preview suggests saving: the document's path, or its display name taken as a
// relative path, with the extension "pdf"; the file name ("document.pdf" when there is none) and
// the folder, none when empty.
struct PrintPreviewSuggestion {
    std::string file_name;
    std::optional<std::filesystem::path> folder;
    friend bool operator==(const PrintPreviewSuggestion&, const PrintPreviewSuggestion&) = default;
};
[[nodiscard]] PrintPreviewSuggestion print_preview_suggestion(const std::optional<std::filesystem::path>& path,
                                                              std::string_view display_name);
// "Print preview exported: {pages} page(s), {font} ({path})"
[[nodiscard]] std::string print_preview_exported_text(std::size_t pages, std::string_view font,
                                                      std::string_view shown_path);
// "The PDF was saved to {path}.\n\n{error}"
[[nodiscard]] std::string print_preview_open_failed_text(std::string_view shown_path, std::string_view error);

// "Sent {pages} page(s) to {printer}", with " ({copies} copies)" for more than one copy.
[[nodiscard]] std::string print_sent_text(std::size_t pages, const PrinterChoice& choice);
// "{error}\n\nThe generated PDF remains at {path}."
[[nodiscard]] std::string print_failed_text(std::string_view error, std::string_view shown_path);

}  // namespace quillmark
