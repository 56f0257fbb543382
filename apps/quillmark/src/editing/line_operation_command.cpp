/*
 * Collects what a line operation needs from outside the text, the clock and for a locale sort the
 * interface language, and passes it with the operation to the shared selection edit. Menu codes
 * are decoded first and then take the same path.
 */
#include "editing/line_operation_command.hpp"

#include <QLocale>

#include <cstdlib>
#include <string_view>

#include "editing/text_commands.hpp"
#include "editor/edit_outcome.hpp"
#include "quillmark/editing/line_operations.hpp"

namespace quillmark::app {

// An empty first entry counts as no answer and the search goes on. `LANGUAGE=de:en` gives "de",
// while `LANGUAGE=:en` has an empty first item, so `LC_ALL` is tried next.
std::optional<std::string> preferred_ui_language() {
    const QStringList languages = QLocale::system().uiLanguages();
    if (!languages.isEmpty() && !languages.front().isEmpty()) return languages.front().toStdString();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr) continue;
        // LANGUAGE is a colon-separated list of preferences.
        std::string_view text(value);
        text = text.substr(0, text.find(':'));
        if (!text.empty()) return std::string(text);
    }
    return std::nullopt;
}

void run_line_operation(EditorAccess editor, const LineOperation& operation) {
    LineOperationInputs inputs;
    inputs.clock_nanos = clock_nanos_now();
    // The language is looked up for a locale sort alone; other operations leave `preferred_locale`
    // as it was constructed.
    if (operation.kind == LineOperationKind::sort_lines && operation.key == LineSortKey::locale_order)
        inputs.preferred_locale = preferred_ui_language();
    (void)run_selection_edit(editor, "Line operations require insert mode",
                             [&operation, &inputs](const TextSource& text, const Selection& selection) {
                                 return plan_line_operation(text, selection, operation, inputs);
                             });
}

void run_line_operation_code(EditorAccess editor, std::uint8_t kind, std::uint8_t key) {
    if (const auto operation = LineOperation::from_code(kind, key)) run_line_operation(editor, *operation);
}

}  // namespace quillmark::app
