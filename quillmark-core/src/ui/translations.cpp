/*
 * Holds interface texts in four languages and the fixed lists of menu titles, print labels,
 * language choices and windows. effective_ui_language() first settles the language, reading locale
 * names through language_from_locale_name() when the setting is system. The result goes to
 * translate_label(), which looks up the English text in the table. A label without a row comes
 * back unchanged, so a missing translation shows up as the original label and not as an error. The
 * remaining accessors hand out views of the constant arrays.
 */
#include "quillmark/ui/translations.hpp"

#include "quillmark/base/utf8.hpp"

namespace quillmark {
namespace {

// The columns are English, French, German and Spanish, and the English text is the lookup key. It
// must match the label byte for byte, ellipsis included: "Print" and "Print…" are separate rows.
// The stated size has to follow the number of rows: too small does not compile, too large leaves
// empty rows at the end.
constexpr std::array<LabelTranslation, 65> table{{
    {"File", "Fichier", "Datei", "Archivo"},
    {"New", "Nouveau", "Neu", "Nuevo"},
    {"Open…", "Ouvrir…", "Öffnen…", "Abrir…"},
    {"Folder…", "Dossier…", "Ordner…", "Carpeta…"},
    {"Recent", "Récents", "Zuletzt verwendet", "Recientes"},
    {"Session", "Session", "Sitzung", "Sesión"},
    {"View", "Affichage", "Ansicht", "Ver"},
    {"Edit", "Édition", "Bearbeiten", "Editar"},
    {"Macro", "Macro", "Makro", "Macro"},
    {"Run", "Exécution", "Ausführen", "Ejecutar"},
    {"Fold", "Pliage", "Falten", "Plegar"},
    {"Language", "Langage", "Sprache", "Lenguaje"},
    {"Preferences", "Préférences", "Einstellungen", "Preferencias"},
    {"Save", "Enregistrer", "Speichern", "Guardar"},
    {"Save As…", "Enregistrer sous…", "Speichern unter…", "Guardar como…"},
    {"Find", "Rechercher", "Suchen", "Buscar"},
    {"Search", "Recherche", "Suche", "Buscar"},
    {"Close", "Fermer", "Schließen", "Cerrar"},
    {"Encoding", "Encodage", "Kodierung", "Codificación"},
    {"Settings", "Paramètres", "Einstellungen", "Configuración"},
    {"Tools", "Outils", "Werkzeuge", "Herramientas"},
    {"Window", "Fenêtre", "Fenster", "Ventana"},
    {"Print…", "Imprimer…", "Drucken…", "Imprimir…"},
    {"Print", "Imprimer", "Drucken", "Imprimir"},
    {"Plugins", "Extensions", "Erweiterungen", "Complementos"},
    {"Print Preview…", "Aperçu avant impression…", "Druckvorschau…", "Vista previa de impresión…"},
    {"Page setup", "Mise en page", "Seite einrichten", "Configurar página"},
    {"Letter paper", "Papier Lettre", "Papierformat Letter", "Papel Carta"},
    {"A4 paper", "Papier A4", "Papierformat A4", "Papel A4"},
    {"Portrait", "Portrait", "Hochformat", "Vertical"},
    {"Landscape", "Paysage", "Querformat", "Horizontal"},
    {"Line numbers", "Numéros de ligne", "Zeilennummern", "Números de línea"},
    {"Wrap long lines", "Renvoyer les lignes longues", "Lange Zeilen umbrechen", "Ajustar líneas largas"},
    {"Standard margins", "Marges standard", "Standardränder", "Márgenes estándar"},
    {"Narrow margins", "Marges étroites", "Schmale Ränder", "Márgenes estrechos"},
    {"Print font size", "Taille de police d’impression", "Druckschriftgröße", "Tamaño de fuente de impresión"},
    {"Smaller print font", "Police d’impression plus petite", "Kleinere Druckschrift",
     "Fuente de impresión más pequeña"},
    {"Larger print font", "Police d’impression plus grande", "Größere Druckschrift", "Fuente de impresión más grande"},
    {"Interface language", "Langue de l’interface", "Oberflächensprache", "Idioma de la interfaz"},
    {"System language", "Langue du système", "Systemsprache", "Idioma del sistema"},
    {"English", "Anglais", "Englisch", "Inglés"},
    {"Light theme", "Thème clair", "Helles Design", "Tema claro"},
    {"Dark theme", "Thème sombre", "Dunkles Design", "Tema oscuro"},
    {"Smaller font", "Police plus petite", "Kleinere Schrift", "Fuente más pequeña"},
    {"Larger font", "Police plus grande", "Größere Schrift", "Fuente más grande"},
    {"Reset font size", "Réinitialiser la taille de police", "Schriftgröße zurücksetzen",
     "Restablecer tamaño de fuente"},
    {"Keyboard shortcuts…", "Raccourcis clavier…", "Tastenkürzel…", "Atajos de teclado…"},
    {"Reset editor preferences", "Réinitialiser les préférences de l’éditeur", "Editoreinstellungen zurücksetzen",
     "Restablecer preferencias del editor"},
    {"Save Session…", "Enregistrer la session…", "Sitzung speichern…", "Guardar sesión…"},
    {"Open Session…", "Ouvrir une session…", "Sitzung öffnen…", "Abrir sesión…"},
    {"Clear recent files", "Effacer les fichiers récents", "Zuletzt verwendete Dateien löschen",
     "Borrar archivos recientes"},
    {"No recent files", "Aucun fichier récent", "Keine zuletzt verwendeten Dateien", "No hay archivos recientes"},
    {"Add workspace folder…", "Ajouter un dossier à l’espace de travail…", "Arbeitsbereichsordner hinzufügen…",
     "Añadir carpeta de trabajo…"},
    {"Close workspace", "Fermer l’espace de travail", "Arbeitsbereich schließen", "Cerrar espacio de trabajo"},
    {"Split side by side", "Diviser côte à côte", "Nebeneinander teilen", "Dividir en paralelo"},
    {"Split stacked", "Diviser horizontalement", "Untereinander teilen", "Dividir verticalmente"},
    {"Close split", "Fermer la division", "Teilung schließen", "Cerrar división"},
    {"Focus primary view", "Activer la vue principale", "Primäransicht fokussieren", "Enfocar vista principal"},
    {"Focus secondary view", "Activer la vue secondaire", "Sekundäransicht fokussieren", "Enfocar vista secundaria"},
    {"Import Riroriz++ UDL XML…", "Importer le XML UDL de Riroriz++…", "Riroriz++-UDL-XML importieren…",
     "Importar XML UDL de Riroriz++…"},
    {"Import Riroriz++ autoCompletion XML…", "Importer le XML d’autocomplétion de Riroriz++…",
     "Riroriz++-Autovervollständigungs-XML importieren…", "Importar XML de autocompletado de Riroriz++…"},
    {"Automatic completion", "Autocomplétion automatique", "Automatische Vervollständigung",
     "Autocompletado automático"},
    {"Auto-insert matched pairs", "Insérer automatiquement les paires correspondantes",
     "Zusammengehörige Paare automatisch einfügen", "Insertar pares automáticamente"},
    {"Configure custom pairs…", "Configurer les paires personnalisées…", "Benutzerdefinierte Paare konfigurieren…",
     "Configurar pares personalizados…"},
    {"Ready", "Prêt", "Bereit", "Listo"},
}};

// All but "?" have a row in the table, so translate_label() returns "?" as it is in every
// language.
constexpr std::array<std::string_view, 13> menu_titles{"File",     "Edit",     "Search", "View",  "Encoding",
                                                       "Language", "Settings", "Tools",  "Macro", "Run",
                                                       "Plugins",  "Window",   "?"};

// Each of these has a row in the table. A label reworded here needs the same change in the English
// column, or the lookup misses and it stays untranslated.
constexpr std::array<std::string_view, 15> print_labels{"Print",
                                                        "Print…",
                                                        "Print Preview…",
                                                        "Page setup",
                                                        "Letter paper",
                                                        "A4 paper",
                                                        "Portrait",
                                                        "Landscape",
                                                        "Line numbers",
                                                        "Wrap long lines",
                                                        "Standard margins",
                                                        "Narrow margins",
                                                        "Print font size",
                                                        "Smaller print font",
                                                        "Larger print font"};

// "Français", "Deutsch" and "Español" have no row in the table, so translate_label() leaves them
// in their own language. "System language" and "English" do have rows.
constexpr std::array<std::string_view, 5> language_choices{"System language", "English", "Français", "Deutsch",
                                                           "Español"};

using W = BroadcastWindow;

// find_replace, software_updates and open_remote are here but not in title_pass; the other entries
// appear in both. The lists are independent, so a new window has to be added to each one it
// belongs in.
constexpr std::array<BroadcastWindow, 20> theme_pass{
    W::preferences,
    W::style_configurator,
    W::popup_menu_editor,
    W::find_replace,
    W::go_to,
    W::windows,
    W::summary,
    W::about,
    W::software_updates,
    W::debug_info,
    W::command_line_arguments,
    W::plugin_admin,
    W::open_remote,
    W::page_setup,
    W::run_macro_multiple_times,
    W::save_recorded_macro,
    W::modify_shortcut_delete_macro,
    W::shortcut_mapper,
    W::column_editor,
    W::run,
};

// Pairs a window with its English title. This also covers prompts such as alert and move_to_trash,
// which theme_pass leaves out.
constexpr std::array<TitledWindow, 37> title_pass{{
    {W::preferences, "Preferences"},
    {W::style_configurator, "Style Configurator"},
    {W::popup_menu_editor, "Edit Popup ContextMenu"},
    {W::go_to, "Go To…"},
    {W::windows, "Windows"},
    {W::summary, "Summary"},
    {W::about, "About Quillmark"},
    {W::debug_info, "Debug Info"},
    {W::command_line_arguments, "Command Line Arguments"},
    {W::plugin_admin, "Plugin Admin"},
    {W::plugin_result, "Plugin result"},
    {W::agent_plan_confirm, "Apply OpenAI agent plan?"},
    {W::alert, "Quillmark alert"},
    {W::page_setup, "Page Setup"},
    {W::run_macro_multiple_times, "Run a Macro Multiple Times"},
    {W::save_recorded_macro, "Save Current Recorded Macro"},
    {W::modify_shortcut_delete_macro, "Modify Shortcut/Delete Macro"},
    {W::delete_saved_macro, "Delete saved macro"},
    {W::remove_imported_language, "Remove imported language data"},
    {W::shortcut_mapper, "Shortcut Mapper"},
    {W::column_editor, "Column / Multi-Selection Editor"},
    {W::replace_all_open_documents, "Replace All in All Opened Documents"},
    {W::replace_in_files, "Replace in Files / Projects"},
    {W::save_current_modification, "Save current modification"},
    {W::save_all, "Save All"},
    {W::replace_open_tabs, "Replace open tabs?"},
    {W::run, "Run…"},
    {W::remove_external_command, "Remove external command"},
    {W::move_to_trash, "Move to Trash"},
    {W::reload_from_disk, "Reload file from disk"},
    {W::file_changed_on_disk, "File changed on disk"},
    {W::unsaved_changes, "Unsaved changes"},
    {W::unsaved_tab_changes, "Unsaved tab changes"},
    {W::project_workspace_changes, "Project workspace changes"},
    {W::reload_project_panel, "Reload Project Panel"},
    {W::remove_project_item, "Remove project item"},
    {W::unsaved_project_panel_workspace, "Unsaved Project Panel workspace"},
}};

// Folds just A to Z and does not depend on the C locale, so "DE" equals "de". Other bytes have to
// be identical, which makes É and é different.
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
    // Must come before the loop, which indexes b by the length of a.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const LabelTranslation> label_translations() { return table; }

// Compares the part before the first "-", "_" or ".": "de_AT.UTF-8" gives "de" and so German,
// "FR-ca" gives French. "C.UTF-8", an empty name and languages outside the three give English.
UiLanguage language_from_locale_name(std::string_view name) {
    const auto cut = name.find_first_of("-_.");
    // Without a separator cut is npos, and substr() then takes the whole name.
    const std::string_view first = name.substr(0, cut);
    if (equals_ascii_case_insensitive(first, "de")) return UiLanguage::german;
    if (equals_ascii_case_insensitive(first, "es")) return UiLanguage::spanish;
    if (equals_ascii_case_insensitive(first, "fr")) return UiLanguage::french;
    return UiLanguage::english;
}

// Turns system into a concrete language, so the result is never system. An explicit setting wins
// without a look at the names.
UiLanguage effective_ui_language(UiLanguage setting, std::span<const std::string> preferred_names) {
    if (setting != UiLanguage::system) return setting;
    for (const auto& name : preferred_names) {
        // The first valid UTF-8 name decides, even when its language has no translation: "it-IT"
        // followed by "fr-FR" gives English, not French. Names that are not valid UTF-8 are passed
        // over.
        if (is_valid_utf8(name)) return language_from_locale_name(name);
    }
    // Reached when the list is empty or holds no valid name.
    return UiLanguage::english;
}

// Scans the table for an exact match and takes the column of the language: "Save" in German gives
// "Speichern". A miss returns label itself, a view of the caller's text, so the result must not
// outlive that text.
std::string_view translate_label(std::string_view label, UiLanguage effective) {
    // English labels are their own keys and need no lookup. A system value that was not resolved
    // is treated the same way, so effective_ui_language() has to run first for a translation to
    // appear.
    if (effective == UiLanguage::english || effective == UiLanguage::system) return label;
    for (const auto& row : table) {
        if (row.english != label) continue;
        switch (effective) {
            case UiLanguage::french:
                return row.french;
            case UiLanguage::german:
                return row.german;
            case UiLanguage::spanish:
                return row.spanish;
            // english and system have already returned above; a value outside the named languages
            // gets its label back unchanged.
            default:
                return label;
        }
    }
    return label;
}

// Translates "Ready" and passes other texts through, even one that has a row in the table: in
// German "Ready" gives "Bereit", while "Save" stays "Save".
std::string_view startup_status_text(std::string_view status, UiLanguage effective) {
    return status == "Ready" ? translate_label(status, effective) : status;
}

// Like the label table, the arrays behind these spans live for the whole run, so callers can keep
// the spans. Elements come in the order written above.
std::span<const std::string_view> menu_bar_titles() { return menu_titles; }
std::span<const std::string_view> print_group_labels() { return print_labels; }
std::span<const std::string_view> ui_language_choice_labels() { return language_choices; }
std::span<const BroadcastWindow> window_theme_pass() { return theme_pass; }
std::span<const TitledWindow> window_title_pass() { return title_pass; }

}  // namespace quillmark
