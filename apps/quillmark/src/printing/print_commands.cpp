/*
 * Turns the active document into a PDF and passes it on, to the print dialog for Print or to a
 * path the user picks and then the default viewer for Print Preview. Both take a snapshot of the
 * document, render it on a worker thread while a nested event loop runs, and end in status text or
 * an error box. The Print submenu sends each option as the number of its PrintMenuCommand, which
 * the installed handlers cast back to change or show the stored print preferences.
 * build_print_state has to run before anything here takes a PrintAccess, whose constructor
 * dereferences state.printing.
 */
#include "printing/print_commands.hpp"

#include <QEventLoop>

#include <unistd.h>

#include <thread>

#include "commands/menu_items.hpp"
#include "editor/document_commands.hpp"
#include "files/file_commands.hpp"
#include "platform/system_open.hpp"
#include "printing/page_setup_window.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/printing/page_setup.hpp"
#include "quillmark/printing/print_pdf.hpp"
#include "widgets/ui_language.hpp"

namespace quillmark::app {

namespace {

// The active document's name, path and a snapshot of its text (unsaved edits included); the rope
// is a copy, so the source stays valid however the document changes meanwhile.
struct ActivePrintSource {
    Rope text;
    std::string display_name;
    std::optional<std::filesystem::path> path;
    // Built from this object's own members and not from the document store, because the renderer
    // thread is the one that calls it.
    [[nodiscard]] PrintDocumentSource source() const { return PrintDocumentSource{display_name, text, path}; }
};

// None when no document is active; Print and Print Preview then stop with a status text.
std::optional<ActivePrintSource> active_print_source(const DocumentManager& documents) {
    const DocumentEntry* entry = documents.active_document_entry();
    if (entry == nullptr) return std::nullopt;
    // The index counts from 0 and the ordinal from 1, so the first document gets 1. An id without
    // an index falls back to 0 and also gets 1.
    const std::uint64_t ordinal = documents.document_index(entry->id).value_or(0) + 1;
    return ActivePrintSource{
        entry->text, document_display_name(entry->remote_origin, entry->path, entry->untitled, ordinal), entry->path};
}

// Renders on a thread of its own: a long document takes longer than opening it. The window keeps
// painting but takes no input meanwhile, as under a modal dialog; the source is a snapshot, so
// later edits do not reach it.
std::expected<PrintRenderSummary, std::string> render_off_window_thread(const std::filesystem::path& output,
                                                                        const ActivePrintSource& source,
                                                                        const PrintPreferences& preferences) {
    // A placeholder error that the renderer overwrites. The window thread reads it only after
    // join(), so it needs no lock.
    std::expected<PrintRenderSummary, std::string> result = std::unexpected(std::string());
    QEventLoop loop;
    std::thread renderer([&] {
        result = render_document_pdf(output, source.source(), preferences);
        // The quit is queued on the loop's own thread, not called from the renderer. A short
        // document can finish before exec() starts; a direct quit() would then be lost and the
        // loop would wait forever, while a queued call stays until the loop runs.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The renderer may still be returning from its last call when the loop quits. Joining ends its
    // use of `loop` and `result` before they leave scope, and destroying an unjoined thread would
    // terminate the program.
    renderer.join();
    return result;
}

void show_error(FileCommandHost& host, std::string_view title, const std::string& text) {
    host.show_error_dialog(std::string(title), text);
}

// Edits a copy of the print preferences and stores the copy as a whole, then gives the keyboard
// focus back to the editor that the menu took it from.
void change_print_preferences(SettingsAccess settings, EditorFocus focus, PrintMenuCommand command) {
    PrintPreferences changed = settings.cell.settings.print;
    const std::string_view text = apply_print_menu_command(changed, command);
    // The setter moves `changed` into the record, so it can supply the value only once and
    // `changed` must not be read after this call.
    update_settings_and_report(
        settings, [&changed](Settings& record) { record.print = std::move(changed); }, std::string(text));
    refocus_active_editor(focus);
}

}  // namespace

// Holds references and a raw pointer into `state`, so it must not outlive it. `settings` refers to
// the live settings, not to a copy.
PrintAccess::PrintAccess(AppState& state)
    : printing(*state.printing),
      documents(state),
      settings(state.handles.settings.settings),
      files(state.file_commands.get()),
      main_window(state.main_window) {}

PrintState& print_state(AppState& state) { return *state.printing; }

void build_print_state(AppState& state) {
    // `choose_printer` is left unset, which sends print_document to the `print_dialog` service;
    // `launch_copy` is used only when a chooser is set.
    auto printing = std::make_unique<PrintState>();
    printing->services.print_dialog = run_print_dialog_program;
    printing->services.launch_copy = launch_print_copy;
    printing->services.open_with_default = [](const std::filesystem::path& path) {
        return open_with_default_handler(path.string());
    };
    state.printing = std::move(printing);
}

// Runs in fixed steps: snapshot, output file, rendering, dialog, outcome. Each step returns on
// failure, so the dialog is reached only with a rendered PDF on disk, and the outcome decides
// whether that PDF is deleted.
void print_document(PrintAccess print) {
    const auto source = active_print_source(print.documents.store);
    if (!source) {
        set_status_text(print.documents.cells, std::string(no_document_to_print_text));
        return;
    }
    const auto pdf = create_print_file(system_print_folder_path(), ::getpid(), std::chrono::system_clock::now());
    if (!pdf) {
        show_error(print.files->host(), print_prepare_failed_title, pdf.error());
        return;
    }
    const PrintPreferences preferences = print.settings.print;
    const auto summary = render_off_window_thread(*pdf, *source, preferences);
    if (!summary) {
        show_error(print.files->host(), print_prepare_failed_title, summary.error());
        return;
    }
    // For failures after rendering. The message names the PDF's path, and the file is left on
    // disk.
    const auto fail = [&](const std::string& error) {
        show_error(print.files->host(), print_failed_title, print_failed_text(error, display_path(*pdf)));
    };
    // With an error code the check does not throw; a path that cannot be examined counts as
    // missing. The same variable later takes the result of the removal after a cancel, which is
    // ignored.
    std::error_code error;
    if (!std::filesystem::is_regular_file(*pdf, error)) {
        fail("the print document does not exist: " + display_path(*pdf));
        return;
    }
    const PrintServices& services = print.printing.services;
    PrintDialogOutcome outcome;
    if (services.choose_printer) {
        const auto target = services.choose_printer(print.main_window.data());
        // A chooser that returns none skips the hand-off and leaves `outcome` at its default value
        // for the switch below.
        if (target) outcome = hand_off_print_job(*pdf, *target, services.launch_copy);
    } else {
        outcome = services.print_dialog(print.main_window.data(), *pdf);
    }
    switch (outcome.kind) {
        case PrintDialogOutcomeKind::cancelled:
            // After a cancel nothing was handed to the spooler, so the PDF can go.
            std::filesystem::remove(*pdf, error);
            set_status_text(print.documents.cells, std::string(print_cancelled_text));
            return;
        case PrintDialogOutcomeKind::error:
            fail(outcome.message);
            return;
        case PrintDialogOutcomeKind::sent:
            // The spooler may still be reading the file, so it stays.
            set_status_text(print.documents.cells, print_sent_text(summary->pages, outcome.sent));
            return;
    }
}

// Differs from print_document in where the PDF goes: it is written straight to the path the user
// chose and is kept, even when the viewer fails to open it.
void print_preview(PrintAccess print) {
    FileCommandHost& host = print.files->host();
    // Asked before the dialog, since a preview writes a file.
    if (!ensure_saving_allowed(host)) return;
    // Taken before the save dialog opens, so the PDF shows the text as it was when the command
    // started.
    const auto source = active_print_source(print.documents.store);
    if (!source) {
        set_status_text(print.documents.cells, std::string(no_document_to_preview_text));
        return;
    }
    const PrintPreviewSuggestion suggestion = print_preview_suggestion(source->path, source->display_name);
    SaveDialogRequest request{"Print Preview", suggestion.file_name, false, false, suggestion.folder};
    // The only filter: the dialog would otherwise give the proposed name a text file's extension.
    request.filter = FileDialogFilter{"PDF document", {"pdf"}};
    const auto chosen = print.files->dialogs->ask_save_path(request, suggestion.folder);
    if (!chosen) {
        set_status_text(print.documents.cells, std::string(print_preview_cancelled_text));
        return;
    }
    const auto summary = render_off_window_thread(*chosen, *source, print.settings.print);
    if (!summary) {
        show_error(host, print_preview_failed_title, summary.error());
        return;
    }
    // The export has already succeeded here, so a failure gets its own title and a message with
    // the path where the PDF can be found.
    if (auto opened = print.printing.services.open_with_default(*chosen); !opened) {
        show_error(host, print_preview_open_failed_title,
                   print_preview_open_failed_text(display_path(*chosen), opened.error()));
        return;
    }
    set_status_text(print.documents.cells,
                    print_preview_exported_text(summary->pages, summary->font_name, display_path(*chosen)));
}

void print_document_in_pane(PrintAccess print, SplitPane pane, DocumentId id) {
    // print_document takes whichever document is active, so the activation has to come first.
    activate_document_in_pane(print.documents, pane, id);
    print_document(print);
}

void add_print_submenu(QMenu& file_menu, MenuCommands table) {
    const UiLanguage language = table.settings.ui_language;
    const auto label = [language](std::string_view english) {
        return translate_label(language, english).toStdString();
    };
    QMenu* menu = file_menu.addMenu(translate_label(language, "Print"));
    add_command_item(*menu, table, label("Print…"), WindowCommand::print, ChordColumn::none);
    add_command_item(*menu, table, label("Print Preview…"), WindowCommand::print_preview);
    menu->addSeparator();
    // The ellipsis is added after translation, so the text looked up is "Page setup" without it.
    add_command_item(*menu, table, label("Page setup") + "…", WindowCommand::page_setup);
    // The item carries the command's enum value as a number; install_print_commands casts it back,
    // so both sides must use the same enum.
    const auto option = [&](PrintMenuCommand command) {
        add_item_command(*menu, table, label(print_menu_command_label(command)), WindowCommand::print_option,
                         static_cast<std::size_t>(command));
    };
    for (const PrintMenuCommand command : {PrintMenuCommand::letter_paper, PrintMenuCommand::a4_paper,
                                           PrintMenuCommand::portrait, PrintMenuCommand::landscape}) {
        option(command);
    }
    menu->addSeparator();
    for (const PrintMenuCommand command : {PrintMenuCommand::line_numbers, PrintMenuCommand::wrap_long_lines,
                                           PrintMenuCommand::standard_margins, PrintMenuCommand::narrow_margins}) {
        option(command);
    }
    menu->addSeparator();
    const PrintPreferences& print = table.settings.print;
    // A note, not a command: a size of 11 reads "Print font size: 11 pt". The number is fixed when
    // the menu is built.
    add_menu_note(*menu, label("Print font size") + ": " + std::to_string(print.font_size_pt) + " pt");
    for (const PrintMenuCommand command : {PrintMenuCommand::smaller_font, PrintMenuCommand::larger_font}) {
        add_item_command(*menu, table, label(print_menu_command_label(command)), WindowCommand::print_font_size,
                         static_cast<std::size_t>(command));
    }
}

// The handlers keep a reference to `state`, which must outlive them. Print and Print Preview make
// a fresh PrintAccess on each run, so they see the file commands present at that moment.
void install_print_commands(AppState& state) {
    state.commands.set(WindowCommand::print, [&state] { print_document(state); });
    state.commands.set(WindowCommand::print_preview, [&state] { print_preview(state); });
    state.commands.set(WindowCommand::page_setup, [&state] { open_page_setup(state); });
    const auto change = [&state](std::size_t item) {
        change_print_preferences(state, state, static_cast<PrintMenuCommand>(item));
    };
    // The options show whether the print settings in force are theirs.
    state.commands.set_for<std::size_t>(WindowCommand::print_option, change, {}, [&state](std::size_t item) {
        const PrintPreferences& print = state.handles.settings.settings.print;
        // True only when all four margins match. With 18 on every side the standard item shows as
        // on; with three at 18 and one at 10 neither margin item does.
        const auto margins_all = [&print](std::uint16_t mm) {
            return print.margin_left_mm == mm && print.margin_right_mm == mm && print.margin_top_mm == mm &&
                   print.margin_bottom_mm == mm;
        };
        switch (static_cast<PrintMenuCommand>(item)) {
            case PrintMenuCommand::letter_paper:
                return print.page_format == PageFormat::letter;
            case PrintMenuCommand::a4_paper:
                return print.page_format == PageFormat::a4;
            case PrintMenuCommand::portrait:
                // Portrait and landscape read the same flag, so exactly one of the two shows as
                // on.
                return !print.landscape;
            case PrintMenuCommand::landscape:
                return print.landscape;
            case PrintMenuCommand::line_numbers:
                return print.line_numbers;
            case PrintMenuCommand::wrap_long_lines:
                return print.wrap_long_lines;
            case PrintMenuCommand::standard_margins:
                return margins_all(18);
            case PrintMenuCommand::narrow_margins:
                return margins_all(8);
            // Commands that are a step and not a state, such as a larger font, have nothing to
            // show as on.
            default:
                return false;
        }
    });
    // Shares the change handler with the options but gets no state callback, since a font step is
    // never in force.
    state.commands.set_for<std::size_t>(WindowCommand::print_font_size, change);
}

}  // namespace quillmark::app
