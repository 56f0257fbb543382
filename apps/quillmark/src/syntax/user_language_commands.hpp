// The commands that change the imported user-defined languages and completion word lists: the
// imports (an Open dialog, then the core import steps), the removals (after a question), and
// bringing every open document in line with the stored languages afterwards. Each builds the
// new settings first and stores nothing when a step fails. Window thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor_access.hpp"
#include "quillmark/files/file_dialogs.hpp"
#include "quillmark/languages/user_language.hpp"
#include "syntax/syntax_styling.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// The Open dialog of the user-language import, several files allowed: the chosen files, none
// when closed. The syntax highlighting holds it: the system dialog unless replaced (tests script it).
using OpenFilesDialog =
    std::function<std::vector<std::filesystem::path>(const std::string& title, const FileDialogFilter& filter)>;
[[nodiscard]] OpenFilesDialog system_open_files_dialog(WindowAccess window);
[[nodiscard]] OpenFilesDialog& user_language_open_dialog(SyntaxAccess access);

// Language > User Defined Language > "Import Riroriz++ UDL / Function List XML…" and
// Settings > Import > "Import User Defined Language…".
void import_user_language_files(AppState& state);
// "Remove NAME…": asks, then removes every stored language of that name (ASCII case ignored).
void remove_user_language(AppState& state, const std::string& name);
// The user-language item of the Language menu: the active document takes the copied language.
void apply_user_language(SyntaxAccess access, EditorAccess editor, UserLanguage language);
// Every open document resolves its language again against the stored user languages; a document
// whose chosen language is gone falls back to detection by its path.
void apply_user_languages_to_documents(SyntaxAccess access, EditorAccess editor);

// Language > Completion APIs > "Import Riroriz++ autoCompletion XML…" and Settings > Import >
// "Import Auto-Completion API…": a word list for the active document's language.
void import_completion_api_command(AppState& state);
// "Remove NAME API…": asks, then removes every list of that language name (ASCII case ignored).
void remove_completion_api_command(AppState& state, const std::string& name);

}  // namespace quillmark::app
