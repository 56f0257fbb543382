// The window half of printing: Print (the active document rendered to a private PDF, then the
// print dialog program, which hands it to the spooler or a PDF file), Print Preview (a PDF the user saves and the
// default viewer opens), the File menu's Print submenu and the one-click print settings. Everything runs on the window
// thread; the services that reach outside (print dialog, spooler, viewer) are replaceable for tests.
#pragma once

#include <QMenu>
#include <QPointer>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "commands/menu_items.hpp"
#include "quillmark/printing/page_setup.hpp"
#include "quillmark/printing/print_job.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

struct PrintServices {
    // Shows the print dialog for the job's PDF and hands the file over; the outcome.
    std::function<PrintDialogOutcome(QWidget* parent, const std::filesystem::path& pdf)> print_dialog;
    // When set, a chooser in this process stands in for the print dialog program (none when
    // cancelled) and the hand-off runs here with `launch_copy`.
    std::function<std::optional<PrintTarget>(QWidget* parent)> choose_printer;
    PrintCopyLauncher launch_copy;
    // Opens a file with the system's default handler; the system's error text on failure.
    std::function<std::expected<void, std::string>(const std::filesystem::path&)> open_with_default;
};

// What printing keeps between commands: the services and Page Setup's drafts and window.
struct PrintState {
    PrintServices services;
    PageSetupDrafts drafts;
    std::string page_setup_message;
    QPointer<QWidget> page_setup_window;
};

// Runs the print dialog program (next to this program, without a shell) for `pdf` and waits for
// its line as for a modal dialog: the window keeps painting but takes no input meanwhile.
[[nodiscard]] PrintDialogOutcome run_print_dialog_program(QWidget* parent, const std::filesystem::path& pdf);

// What Print and Print Preview reach: the print services, the open documents, the settings they
// print with, the file commands (the file host's error boxes and the dialogs; none before they are
// installed) and the main window the dialogs open over. An `AppState&` converts to it once the
// print state is built.
struct PrintAccess {
    PrintAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    PrintState& printing;
    DocumentAccess documents;
    const Settings& settings;
    FileCommandState* files;
    QPointer<QWidget>& main_window;
};

[[nodiscard]] PrintState& print_state(AppState& state);
// Built by the shell with the real services, before the print commands are installed.
void build_print_state(AppState& state);

void print_document(PrintAccess print);
void print_preview(PrintAccess print);
// A tab's "Print": that tab's document becomes active in its pane first.
void print_document_in_pane(PrintAccess print, SplitPane pane, DocumentId id);

// The File menu's "Print" submenu, built from the stored print preferences as it opens.
void add_print_submenu(QMenu& file_menu, MenuCommands table);
// The toolbar's Print button.
void install_print_commands(AppState& state);

}  // namespace quillmark::app
