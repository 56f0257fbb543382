/*
 * Runs the commands that import, remove and apply user languages, and those that import and remove
 * completion APIs. For an import or a removal the core works out changed settings without touching
 * the current ones; the command then takes over the one list concerned, saves, and lets the rest
 * of the window follow. A changed language list means detecting the language of the open documents
 * again, a changed completion list only a notice to the readers of the settings. Applying a
 * language concerns the active document alone and stores nothing in the settings.
 */
#include "syntax/user_language_commands.hpp"

#include <QFileDialog>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "quillmark/language_import/udl_import.hpp"
#include "quillmark/syntax/language_resolution.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "syntax/syntax_styling.hpp"
#include "window_core/dialog_owner.hpp"
#include "window_core/dialog_service.hpp"

namespace quillmark::app {

namespace {

// The service is dereferenced without a check, so it has to be in place before a command runs.
DialogService& dialogs(AppState& state) { return *file_commands(state).dialogs; }

std::vector<std::filesystem::path> system_open_files(WindowAccess window, const std::string& title,
                                                     const FileDialogFilter& filter) {
    // Builds Qt's filter syntax from the plain extensions: the name N with xml and txt becomes N
    // (*.xml *.txt). A cancelled dialog gives an empty list, which the import takes as nothing to
    // do.
    QStringList patterns;
    for (const std::string& extension : filter.extensions)
        patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    const QString qt_filter =
        QString::fromStdString(filter.name) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    std::vector<std::filesystem::path> paths;
    for (const QString& chosen : QFileDialog::getOpenFileNames(dialog_parent_window(window),
                                                               QString::fromStdString(title), QString(), qt_filter))
        paths.emplace_back(chosen.toStdString());
    return paths;
}

// After the stored lists changed: the settings views and menus read them again.
void notify_settings_changed(AppSignals& cells) {
    publish_settings_change(cells);
    cells.settings_trigger.update([](std::uint64_t& revision) { ++revision; });
}

void fail_user_language_import(DialogService& dialogs, WindowAccess window, const std::string& text) {
    dialogs.show_message("Could not import user language", text, MessageLevel::error);
    set_status_text(window.cells, "UDL import failed");
    refocus_active_editor(window.focus);
}

void fail_completion_import(DialogService& dialogs, WindowAccess window, const std::string& text) {
    dialogs.show_message("Could not import completion API", text, MessageLevel::error);
    set_status_text(window.cells, "Completion API import failed");
    refocus_active_editor(window.focus);
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // The break goes before a line, and only once there is text, so the result has none at its
        // end: a and b give two lines, and no lines give an empty text.
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

// Takes the one list a core step changed, saves the settings and lets the documents and views
// follow; the status text is the step's unless the save failed and reported itself.
template <typename List>
void store_list(AppState& state, SettingsChange& change, List Settings::*list, void (*follow)(AppState&)) {
    // Only this list is moved over; the other settings in the change are ignored. The list inside
    // the change is spent afterwards, while its status text is still read below.
    state.handles.settings.settings.*list = std::move(change.settings.*list);
    const bool saved = persist_settings(state);
    // Runs whether or not the save worked, because the new list is already in the settings in
    // memory and the window has to match it.
    follow(state);
    if (saved) set_status_text(state, change.status);
    refocus_active_editor(state);
}

using Removal = std::expected<SettingsChange, std::string> (*)(const Settings&, std::string_view);

// The removals: after a Yes, the core's step from the current settings.
template <typename List>
void remove_after_question(AppState& state, Question question, Removal remove, const std::string& name,
                           List Settings::*list, void (*follow)(AppState&)) {
    if (dialogs(state).ask(question) != QuestionAnswer::yes) {
        refocus_active_editor(state);
        return;
    }
    // The removal returns new settings or an error and gets the current ones as const, so after a
    // failure nothing has to be undone; the error goes to the status text, without a dialog.
    auto change = remove(state.handles.settings.settings, name);
    if (!change) {
        set_status_text(state, change.error());
        refocus_active_editor(state);
        return;
    }
    store_list(state, *change, list, follow);
}

}  // namespace

OpenFilesDialog system_open_files_dialog(WindowAccess window) {
    return [window](const std::string& title, const FileDialogFilter& filter) {
        return system_open_files(window, title, filter);
    };
}

// Handed out by reference, so assigning to it replaces the dialog that import_user_language_files
// opens.
OpenFilesDialog& user_language_open_dialog(SyntaxAccess access) { return access.syntax->user_language_files; }

void import_user_language_files(AppState& state) {
    const std::vector<std::filesystem::path> paths = user_language_open_dialog(state)(
        "Import Riroriz++ User Defined Language and Function List", FileDialogFilter{"Riroriz++ XML", {"xml"}});
    if (paths.empty()) {
        refocus_active_editor(state);
        return;
    }
    // The qualification matters: inside this namespace the bare name finds the command itself, not
    // the core function that reads the files.
    auto imported = quillmark::import_user_language_files(state.handles.settings.settings, paths);
    if (!imported) {
        fail_user_language_import(dialogs(state), state, imported.error());
        return;
    }
    state.handles.settings.settings.user_languages = std::move(imported->settings.user_languages);
    // A failed write reports itself; the languages still apply to this run.
    const bool saved = persist_settings(state);
    apply_user_languages_to_documents(state, state);
    if (saved) set_status_text(state, imported->status);
    if (!imported->warnings.empty()) {
        dialogs(state).show_message("User language imported with warnings", joined_lines(imported->warnings),
                                    MessageLevel::warning);
    }
}

void remove_user_language(AppState& state, const std::string& name) {
    remove_after_question(state,
                          {"Remove user language", "Remove the imported user language \u2018" + name + "\u2019?",
                           QuestionButtons::yes_no, MessageLevel::warning},
                          &quillmark::remove_user_language, name, &Settings::user_languages,
                          [](AppState& app) { apply_user_languages_to_documents(app, app); });
}

void apply_user_language(SyntaxAccess access, EditorAccess editor, UserLanguage language) {
    const std::optional<DocumentId> id = access.store.active_id();
    DocumentEntry* entry = id ? access.store.find_document_entry(*id) : nullptr;
    DocumentWindowParts* parts = id ? access.views.find(*id) : nullptr;
    if (!entry || !parts) {
        set_status_text(access.cells, "No active editor");
        return;
    }
    // The name is copied before the language is moved from, as the override and the status text
    // both need it.
    const std::string name = language.name;
    entry->language_override = name;
    // The language and the override are in place before request_syntax_update asks for a new
    // analysis, so that request starts from the new choice.
    parts->styling.requests.user_language = std::move(language);
    (void)parts->styling.syntax.set_document_language(LanguageId::user_defined);
    restyle_document(access, *id);
    request_syntax_update(access, *id, std::nullopt);
    editor.ports.recovery.snapshot_due(SnapshotDue::at_once);
    access.cells.editor_state_trigger.update([](std::uint64_t& revision) { ++revision; });
    set_status_text(access.cells, "Using user language " + name);
    refocus_active_editor(editor);
}

void apply_user_languages_to_documents(SyntaxAccess access, EditorAccess editor) {
    std::vector<DocumentId> ids;
    // The ids are collected first, so that the store's document list is not being walked while the
    // detection works on its entries.
    for (const DocumentEntry& entry : access.store.documents()) ids.push_back(entry.id);
    // Resolves each against the stored list, drops an override that names nothing any more and
    // analyses the document again at once.
    for (const DocumentId id : ids) detect_document_language_again(access, editor, id);
    notify_settings_changed(access.cells);
    access.cells.editor_state_trigger.update([](std::uint64_t& revision) { ++revision; });
    refocus_active_editor(editor);
}

void import_completion_api_command(AppState& state) {
    const std::optional<std::string> target = active_document_language_name(state);
    if (!target) {
        set_status_text(state, "Open a document before importing a completion API");
        return;
    }
    const std::optional<std::filesystem::path> path =
        dialogs(state).ask_open_file("Import completion API for " + *target,
                                     FileDialogFilter{"Riroriz++ autoCompletion XML", {"xml"}}, std::nullopt);
    if (!path) {
        refocus_active_editor(state);
        return;
    }
    auto change = import_completion_api_file(state.handles.settings.settings, *target, *path);
    if (!change) {
        fail_completion_import(dialogs(state), state, change.error());
        return;
    }
    // Completion entries do not decide a document's language, so the follow step skips the
    // detection and only notifies. It is passed as a plain function pointer, so the lambda cannot
    // capture anything and gets the state as its argument.
    store_list(state, *change, &Settings::completion_apis, [](AppState& app) { notify_settings_changed(app.cells()); });
}

void remove_completion_api_command(AppState& state, const std::string& name) {
    remove_after_question(state,
                          {"Remove completion API", "Remove the imported " + name + " completion API?",
                           QuestionButtons::yes_no, MessageLevel::warning},
                          &remove_completion_api, name, &Settings::completion_apis,
                          [](AppState& app) { notify_settings_changed(app.cells()); });
}

}  // namespace quillmark::app
