// Label translations, the window broadcast order, status bar texts and popup placement.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "quillmark/ui/popup_position.hpp"
#include "quillmark/ui/status_texts.hpp"
#include "quillmark/ui/translations.hpp"

namespace quillmark {
namespace {

// These checks hold whatever the wording is: the number of rows, no empty cell in any of the four
// languages, and no English label used twice. The wording itself is pinned in TheWholeTable, so a
// new label needs a row there as well as a new count here.
TEST(Translations, EveryRowHasAllLanguagesAndDistinctKeys) {
    const auto rows = label_translations();
    // An exact count, not a minimum, so adding or dropping a row fails here until the number is
    // changed on purpose.
    ASSERT_EQ(rows.size(), 65u);
    // The set holds views, not copies, so the text behind the rows has to stay alive until the
    // last contains() call below. The named local rows lives that long.
    std::set<std::string_view> keys;
    for (const auto& row : rows) {
        EXPECT_FALSE(row.english.empty());
        EXPECT_FALSE(row.french.empty()) << row.english;
        EXPECT_FALSE(row.german.empty()) << row.english;
        EXPECT_FALSE(row.spanish.empty()) << row.english;
        // insert() returns a pair whose second member is false when the key was already there. A
        // repeated English label therefore fails on its second appearance, which matters because
        // the English text is what translate_label looks up.
        EXPECT_TRUE(keys.insert(row.english).second) << row.english;
    }
    // Every menu title but "?" and every print entry has a row.
    for (auto title : menu_bar_titles()) EXPECT_EQ(keys.contains(title), title != "?") << title;
    // Each print label has to be a key exactly as written, ellipsis included: "Print" and "Print…"
    // are two labels and need two rows.
    for (auto label : print_group_labels()) EXPECT_TRUE(keys.contains(label)) << label;
    EXPECT_EQ(print_group_labels().size(), 15u);
}

// The whole table of translations, row by row in lookup order, and each row's answer in each
// language (the setting's own language, and English giving the label back).
TEST(Translations, TheWholeTable) {
    // Filled by position from the braces below, so the member order has to match the column order
    // of the table: English, French, German, Spanish.
    struct Row {
        std::string_view english, french, german, spanish;
    };
    // The position of a row is part of the expectation, since the loop below compares row i here
    // with row i of label_translations(). A new translation goes at the same index in both.
    // Translations may repeat where keys may not: "Preferences" and "Settings" are both
    // "Einstellungen" in German, so a label cannot be found again from its translation.
    constexpr Row table[] = {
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
        {"Larger print font", "Police d’impression plus grande", "Größere Druckschrift",
         "Fuente de impresión más grande"},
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
        {"Focus secondary view", "Activer la vue secondaire", "Sekundäransicht fokussieren",
         "Enfocar vista secundaria"},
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
    };
    const auto rows = label_translations();
    // This has to stop the test on a mismatch. The loop below indexes both tables with one counter
    // bounded by rows.size(), so extra rows would read past the end of the expected table.
    ASSERT_EQ(rows.size(), std::size(table));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& want = table[i];
        EXPECT_EQ(rows[i].english, want.english) << i;
        // The row comparison above goes by index, while these calls go by the English text. They
        // would catch a row that stands in the right place but is not the one its label leads to.
        EXPECT_EQ(translate_label(want.english, UiLanguage::french), want.french) << want.english;
        EXPECT_EQ(translate_label(want.english, UiLanguage::german), want.german) << want.english;
        EXPECT_EQ(translate_label(want.english, UiLanguage::spanish), want.spanish) << want.english;
        // English has no column to search for a different answer: the label itself is the result.
        EXPECT_EQ(translate_label(want.english, UiLanguage::english), want.english);
    }
}

// Picks out the cases where a lookup could go wrong unnoticed: translations spelled like the
// English label, two labels that share one translation, and labels that match no row and must come
// back unchanged.
TEST(Translations, ExactTexts) {
    struct Case {
        std::string_view label;
        UiLanguage language;
        std::string_view expected;
    };
    // Each element spells out Case because bare braces would give the loop no type to deduce. The
    // last four rows show that only an exact match is translated: "print" differs in case, "Print
    // " has a trailing space, "Open..." has three dots where the key has the single character
    // U+2026, and "?" has no row at all.
    for (const auto& c : {
             Case{"File", UiLanguage::french, "Fichier"},
             Case{"Session", UiLanguage::french, "Session"},
             Case{"Macro", UiLanguage::french, "Macro"},
             Case{"Portrait", UiLanguage::french, "Portrait"},
             Case{"Find", UiLanguage::spanish, "Buscar"},
             Case{"Search", UiLanguage::spanish, "Buscar"},
             Case{"Preferences", UiLanguage::german, "Einstellungen"},
             Case{"Close", UiLanguage::german, "Schließen"},
             Case{"Print font size", UiLanguage::french, "Taille de police d\u2019impression"},
             Case{"Open\u2026", UiLanguage::german, "Öffnen\u2026"},
             Case{"Ready", UiLanguage::spanish, "Listo"},
             Case{"File", UiLanguage::english, "File"},
             Case{"print", UiLanguage::german, "print"},
             Case{"Print ", UiLanguage::german, "Print "},
             Case{"Open...", UiLanguage::german, "Open..."},
             Case{"?", UiLanguage::german, "?"},
         }) {
        EXPECT_EQ(translate_label(c.label, c.language), c.expected) << c.label;
    }
    // Runs the whole menu bar through the lookup in bar order. The results are copied into owning
    // strings, so the comparison does not depend on how long the returned text lives. The final
    // "?" passes through untranslated, in line with the check that it has no row.
    std::vector<std::string> german_titles;
    for (auto title : menu_bar_titles()) german_titles.emplace_back(translate_label(title, UiLanguage::german));
    EXPECT_EQ(german_titles, (std::vector<std::string>{"Datei", "Bearbeiten", "Suche", "Ansicht", "Kodierung",
                                                       "Sprache", "Einstellungen", "Werkzeuge", "Makro", "Ausführen",
                                                       "Erweiterungen", "Fenster", "?"}));
}

TEST(Translations, SystemLanguageFollowsTheFirstUsableName) {
    // The names stand in order of preference, and the first usable one decides the language.
    struct Case {
        std::vector<std::string> names;
        UiLanguage expected;
    };
    // "DE" shows that case is ignored, and "de_AT.UTF-8" that an underscore, region and encoding
    // suffix do no harm. "pt-BR" is a usable name without a translation, so it settles on English
    // and the "de-DE" after it is not reached. The bytes "\xff\xfe" are not usable, so there the
    // search does move on to "de-DE". "french" gives English, because starting with "fr" is not
    // enough. An empty name and an empty list both end in English.
    for (const auto& c : std::vector<Case>{
             {{"fr-CA"}, UiLanguage::french},
             {{"DE"}, UiLanguage::german},
             {{"de_AT.UTF-8"}, UiLanguage::german},
             {{"es-MX", "de-DE"}, UiLanguage::spanish},
             {{"pt-BR", "de-DE"}, UiLanguage::english},
             {{""}, UiLanguage::english},
             {{}, UiLanguage::english},
             {{"\xff\xfe", "de-DE"}, UiLanguage::german},
             {{"french"}, UiLanguage::english},
         }) {
        EXPECT_EQ(effective_ui_language(UiLanguage::system, c.names), c.expected) << ::testing::PrintToString(c.names);
    }
    // A language chosen outright wins over the system's names: with only "de-DE" on offer, English
    // and Spanish stay as chosen.
    const std::vector<std::string> german{"de-DE"};
    EXPECT_EQ(effective_ui_language(UiLanguage::english, german), UiLanguage::english);
    EXPECT_EQ(effective_ui_language(UiLanguage::spanish, german), UiLanguage::spanish);
    // Index 3 follows "System language", "English" and "Français". Languages are listed under
    // their own names, so this entry reads the same whatever the interface language is.
    EXPECT_EQ(ui_language_choice_labels()[3], "Deutsch");
    // Only the exact text "Ready" is translated. Any other startup message, such as a warning
    // about the profile folder, is shown as it came, and so is "Ready " with its trailing space.
    EXPECT_EQ(startup_status_text("Ready", UiLanguage::german), "Bereit");
    EXPECT_EQ(startup_status_text("profile folder is read-only", UiLanguage::german), "profile folder is read-only");
    EXPECT_EQ(startup_status_text("Ready ", UiLanguage::french), "Ready ");
}

// Both passes of the theme broadcast, every entry in order with its fixed title.
TEST(Translations, BroadcastPassesInOrder) {
    using W = BroadcastWindow;
    // This list and title_order below overlap but neither contains the other. find_replace,
    // software_updates and open_remote take part in the theme pass only, while the confirmation
    // prompts, such as save_all and move_to_trash, appear in the title pass only. Windows found in
    // both keep the same relative order.
    const std::vector<W> theme_order = {W::preferences,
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
                                        W::run};
    const auto theme = window_theme_pass();
    // Copied into a vector so that length, order and content are compared in one step, and a
    // failure prints both sequences.
    EXPECT_EQ(std::vector<W>(theme.begin(), theme.end()), theme_order);
    // These are English titles, and they need not equal the menu labels: "Page Setup" here is
    // capitalised differently from the label "Page setup", which is a key of the translation
    // table.
    const std::vector<std::pair<W, std::string_view>> title_order = {
        {W::preferences, "Preferences"},
        {W::style_configurator, "Style Configurator"},
        {W::popup_menu_editor, "Edit Popup ContextMenu"},
        {W::go_to, "Go To\u2026"},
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
        {W::run, "Run\u2026"},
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
    };
    const auto titles = window_title_pass();
    // Guards the shared index below, which would run past title_order if the pass had more
    // entries.
    ASSERT_EQ(titles.size(), title_order.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(titles[i].window, title_order[i].first) << i;
        EXPECT_EQ(titles[i].title, title_order[i].second) << i;
    }
    // The order matters as well as the words, since the German titles checked earlier are built by
    // walking this same list.
    EXPECT_EQ(std::vector<std::string_view>(menu_bar_titles().begin(), menu_bar_titles().end()),
              (std::vector<std::string_view>{"File", "Edit", "Search", "View", "Encoding", "Language", "Settings",
                                             "Tools", "Macro", "Run", "Plugins", "Window", "?"}));
    EXPECT_EQ(std::vector<std::string_view>(print_group_labels().begin(), print_group_labels().end()),
              (std::vector<std::string_view>{"Print", "Print\u2026", "Print Preview\u2026", "Page setup",
                                             "Letter paper", "A4 paper", "Portrait", "Landscape", "Line numbers",
                                             "Wrap long lines", "Standard margins", "Narrow margins", "Print font size",
                                             "Smaller print font", "Larger print font"}));
    EXPECT_EQ(std::vector<std::string_view>(ui_language_choice_labels().begin(), ui_language_choice_labels().end()),
              (std::vector<std::string_view>{"System language", "English", "Français", "Deutsch", "Español"}));
}

TEST(StatusTexts, DocumentStatusOfCaretsAndSelections) {
    auto status = compute_document_status(Rope(""), 0, {});
    EXPECT_EQ(status.length, 0u);
    EXPECT_EQ(status.lines, 1u);
    EXPECT_EQ(status.line, 1u);
    EXPECT_EQ(status.column, 1u);
    // The selection reads as characters, then bytes; the two differ as soon as the text leaves
    // ASCII.
    EXPECT_EQ(selection_text(status), "0c/0b");

    // Small chunks put seams all through the text.
    const Rope text("\xC3\xA9t\xC3\xA9\nab\ncd", 2);  // "été", "ab", "cd"
    // The bytes lie as follows: é at 0-1, t at 2, é at 3-4, a line break at 5, ab at 6-7, a line
    // break at 8, cd at 9-10. Byte 2 comes after one two-byte character, so the column is 2 while
    // the position stays 2.
    status = compute_document_status(text, 2, {});
    EXPECT_EQ(status.column, 2u);
    EXPECT_EQ(status.position, 2u);
    status = compute_document_status(text, 8, {});
    EXPECT_EQ(status.line, 2u);
    EXPECT_EQ(status.column, 3u);
    EXPECT_EQ(status.lines, 3u);

    // Overlapping ranges count twice but their characters once.
    const std::array<SelectionRange, 3> overlapping{{{2, 7}, {6, 3}, {3, 3}}};
    status = compute_document_status(text, 7, overlapping);
    EXPECT_EQ(selection_text(status), "2: 4c/5b");
    // Bytes 0 to 5 hold "été", 3 characters in 5 bytes. With a single range the leading count is
    // left out.
    const std::array<SelectionRange, 1> one{{{0, 5}}};
    EXPECT_EQ(selection_text(compute_document_status(text, 5, one)), "3c/5b");

    // A caret inside a character or a range beyond the end falls back to caret 0.
    const std::array<SelectionRange, 1> stale{{{0, 99}}};
    // Caret 1 falls between the two bytes of the first é, and the range up to 99 passes the 11
    // bytes of the text although its caret, 5, is valid. Either fault resets both caret and
    // ranges, while the length still describes the real text.
    for (auto fallback : {compute_document_status(text, 1, {}), compute_document_status(text, 5, stale)}) {
        EXPECT_EQ(fallback.position, 0u);
        EXPECT_EQ(fallback.range_count, 0u);
        EXPECT_EQ(fallback.length, text.size());
    }
}

TEST(StatusTexts, Cells) {
    // Without a document the main cell shows nothing but the message.
    EXPECT_EQ(status_main_cell(nullptr, "Ready"), "Ready");
    EXPECT_EQ(status_path_cell(std::nullopt), "Untitled");

    // Fields not set here keep their defaults, which the expected text shows: one caret, no
    // bookmarks, LF and Editable. Folds, syntax errors and the split view are left out while they
    // have nothing to report, but a bookmark count of zero is still shown.
    StatusCellInputs doc;
    doc.status = compute_document_status(Rope("hello"), 0, {});
    doc.language = "Normal text";
    doc.encoding = "UTF-8";
    doc.open_documents = 1;
    EXPECT_EQ(
        status_main_cell(&doc, "Ready"),
        "Len 5  |  Lines 1  |  Ln 1, Col 1  |  Pos 0  |  Sel 0c/0b  |  Normal text  |  1 caret  |  0 bookmarks  |  "
        "UTF-8  |  LF  |  Editable  |  1 documents  |  Ready");
    // The same inputs are now changed one by one, so the optional parts appear at their places:
    // folds and syntax errors between the language and the carets, the split view between the
    // bookmarks and the encoding.
    doc.fold_regions = 4;
    doc.collapsed_folds = 1;
    doc.syntax_errors = true;
    doc.carets = 2;
    doc.bookmark_lines = 1;
    doc.split_active_view = 1;
    doc.line_ending = LineEndingKind::crlf;
    doc.mode = DocumentMode::monitoring;
    EXPECT_EQ(status_main_cell(&doc, "Saved"),
              "Len 5  |  Lines 1  |  Ln 1, Col 1  |  Pos 0  |  Sel 0c/0b  |  Normal text  |  4 folds (1 collapsed)  |  "
              "syntax errors  |  2 carets  |  1 bookmark  |  Secondary view  |  UTF-8  |  CRLF  |  Monitoring  |  1 "
              "documents  |  Saved");

    // Bookmarks are byte offsets and are counted by distinct line. Offsets 0 and 2 share the first
    // line, 99 is taken as the end of the text and so shares the last line with 7, which leaves 2.
    const std::array<std::size_t, 4> bookmarks{0, 2, 99, 7};
    EXPECT_EQ(bookmark_line_count(Rope("ab\ncd\nef"), bookmarks), 2u);  // lines 0, 0, 2, 2

    // The first flag stands for line ends and the second for spaces and tabs; both together read
    // "all". The third is wrapping. The zoom carries its sign even at zero.
    EXPECT_EQ(status_right_cell(false, true, false, 0), "Symbols space/tab  |  Wrap off  |  Zoom +0 pt");
    EXPECT_EQ(status_right_cell(true, true, true, -3), "Symbols all  |  Wrap on  |  Zoom -3 pt");
    EXPECT_EQ(status_right_cell(true, false, false, 3), "Symbols EOL  |  Wrap off  |  Zoom +3 pt");
    // The arguments are snapshots, tabs and unsaved tabs. With no snapshots the text is empty,
    // whatever the other two say.
    EXPECT_EQ(recovery_banner_text(2, 3, 1), "Recovery snapshot 1 of 2: 3 tabs, 1 with unsaved changes");
    EXPECT_EQ(recovery_banner_text(0, 3, 1), "");
    // The first argument is the pane and the second the active pane; only a match gets the mark.
    EXPECT_EQ(split_pane_header(0, 0), "\u25CF Primary view");
    EXPECT_EQ(split_pane_header(1, 0), "Secondary view");
}

// radio_choice_label marks both states, with a filled or an open circle and one space.
// marked_choice_label marks only the chosen entry, with two spaces, and leaves the other bare. The
// two are not interchangeable.
TEST(StatusTexts, ChoiceMarksAndOrdinals) {
    EXPECT_EQ(radio_choice_label("English", true), "\u25CF English");
    EXPECT_EQ(radio_choice_label("English", false), "\u25CB English");
    EXPECT_EQ(radio_choice_label("", true), "\u25CF ");
    EXPECT_EQ(marked_choice_label("A4", true), "\u25CF  A4");
    EXPECT_EQ(marked_choice_label("A4", false), "A4");
    // The index counts from 0 and the label from 1, padded to two digits. Longer numbers are not
    // cut, so 122 gives "123".
    EXPECT_EQ(format_ordinal_label(0), "01");
    EXPECT_EQ(format_ordinal_label(8), "09");
    EXPECT_EQ(format_ordinal_label(9), "10");
    EXPECT_EQ(format_ordinal_label(122), "123");
}

// The caret's y is the lower edge of its line, and its third value is the line height. The popup
// goes 2 below that edge if it fits, otherwise 2 above the line, and it keeps 4 from the pane's
// edges. The result is relative to the pane.
TEST(PopupPosition, BelowAboveAndClamped) {
    struct Case {
        PanePlacement pane;
        CaretBox caret;
        float w, h;
        PopupPoint expected;
    };
    // First row: 590 + 2 + 200 passes 600, so y is 590 - 18 - 200 - 2 = 370, and x is held at 800
    // - 360 - 4 = 436. In the third the popup is wider than the pane, so x stops at 4. In the
    // fourth the pane has no size: x stays at 100, and above the line would be -170, so y stops at
    // 4. In the last the pane's origin is taken off: 150 - 50 = 100 and 200 - 100 + 2 = 102.
    for (const auto& c : {
             Case{{0, 0, 800, 600}, {780, 590, 18}, 360, 200, {436, 370}},
             Case{{0, 0, 800, 600}, {100, 50, 18}, 360, 200, {100, 52}},
             Case{{0, 0, 300, 600}, {100, 50, 18}, 360, 200, {4, 52}},
             Case{{0, 0, 0, 0}, {100, 50, 18}, 360, 200, {100, 4}},
             Case{{0, 0, 0, 0}, {100, 300, 18}, 360, 200, {100, 80}},
             Case{{50, 100, 800, 600}, {150, 200, 18}, 360, 200, {100, 102}},
         }) {
        EXPECT_EQ(popup_position_near_caret(c.pane, c.caret, c.w, c.h), c.expected)
            << c.expected.x << "," << c.expected.y;
    }
}

}  // namespace
}  // namespace quillmark

#include "environment_override.hpp"
#include "quillmark/ui/document_labels.hpp"

namespace quillmark {
namespace {

// The two lists mark unsaved documents differently: the switcher puts a filled circle before the
// name, the Windows list an asterisk. The switcher numbers rows from 1, so index 4 shows as "5".
TEST(DocumentLabels, SwitcherAndWindowsRows) {
    const DocumentRowInput saved{"notes.txt", "/home/a/notes.txt", false};
    const DocumentRowInput untitled{"new 2", std::nullopt, true};
    EXPECT_EQ(switcher_row_texts(saved, 0), (SwitcherRowTexts{"notes.txt", "/home/a/notes.txt", "1"}));
    EXPECT_EQ(switcher_row_texts(untitled, 4), (SwitcherRowTexts{"\u25CF new 2", "Unsaved document", "5"}));
    // A row without a document keeps its number and the "Unsaved document" text, with an empty
    // name.
    EXPECT_EQ(switcher_row_texts(std::nullopt, 4), (SwitcherRowTexts{"", "Unsaved document", "5"}));

    // Modification times show in local time: pin the zone for this check only.
    const testing::EnvironmentOverride utc("TZ", "UTC");
    // 86400 + 3600 + 60 seconds are one day, one hour and one minute after the epoch, so
    // 1970-01-02 01:01 in UTC. The two spaces before a saved name take the width of the "* " put
    // before an unsaved one.
    auto row = windows_row_texts(saved, "Normal text", 1234, std::int64_t{86400 + 3600 + 60});
    EXPECT_EQ(row, (WindowsRowTexts{"  notes.txt", "/home/a/notes.txt", "Normal text", "1234", "1970-01-02 01:01"}));
    // A time before the epoch is shown as blank, just like an unknown one.
    EXPECT_EQ(windows_row_texts(saved, "C", 0, std::int64_t{-5}).modified, "");
    EXPECT_EQ(windows_row_texts(saved, "C", 0, std::nullopt).modified, "");
    // A time is passed in, but the document has no path, so the column stays blank.
    row = windows_row_texts(untitled, "C", 0, std::int64_t{100});
    EXPECT_EQ(row.name, "* new 2");
    EXPECT_EQ(row.path, "");
    EXPECT_EQ(row.modified, "");
}

TEST(DocumentLabels, TreeRowsPluginDetailsAndChoices) {
    // Each level of depth adds two spaces. The flag means different things by kind: for a folder
    // or project it is expanded or collapsed, for a file it is present or gone, the latter with a
    // warning sign.
    EXPECT_EQ(project_tree_row_text(0, ProjectItemKind::folder_or_project, true, "App"), "\u25BE App");
    EXPECT_EQ(project_tree_row_text(2, ProjectItemKind::folder_or_project, false, "src"), "    \u25B8 src");
    EXPECT_EQ(project_tree_row_text(1, ProjectItemKind::file, true, "a.cpp"), "  \u2022 a.cpp");
    EXPECT_EQ(project_tree_row_text(1, ProjectItemKind::file, false, "gone.cpp"), "  \u26A0 gone.cpp");

    // No plugin selected is a valid input and gives dashes instead of empty fields.
    const PluginDetailTexts none = plugin_detail_texts(nullptr);
    EXPECT_EQ(none.plugin, "\u2014");
    EXPECT_EQ(none.location, "\u2014");
    // The description holds only whitespace, which counts as none and brings up the placeholder.
    // The first command has no permissions, so its line ends after the scope.
    PluginDetailInput plugin{"acme.sort",
                             "Sorter",
                             "1.2.0",
                             "  \n",
                             "/plugins/sorter",
                             {{"Sort lines", PluginCommandScope::selection, {}},
                              {"Tidy", PluginCommandScope::document, {"read the document", "write the document"}}},
                             {{"theme-changed", {}}, {"document-saved", {"read the document"}}}};
    const PluginDetailTexts detail = plugin_detail_texts(&plugin);
    EXPECT_EQ(detail.plugin, "Sorter 1.2.0");
    EXPECT_EQ(detail.description, "No description supplied.");
    // Commands come first, then events, one per line in the order given. Permissions are joined by
    // commas behind a last dot, and the dot is dropped along with an empty list.
    EXPECT_EQ(detail.commands,
              "Sort lines \u00B7 selection\nTidy \u00B7 document \u00B7 read the document, write the document\n"
              "theme-changed \u00B7 event\ndocument-saved \u00B7 event \u00B7 read the document");
    EXPECT_EQ(detail.id, "acme.sort");

    // The first flag selects A4 over Letter and the second landscape over portrait, so one mark
    // falls in each pair.
    EXPECT_EQ(page_setup_choice_labels(true, false),
              (std::array<std::string, 4>{"Letter", "\u25CF  A4", "\u25CF  Portrait", "Landscape"}));
    // The flag tells a replacement from other text: an empty replacement is a real choice and
    // needs visible words, while any other empty entry stays empty.
    EXPECT_EQ(history_entry_text("", true), "(empty replacement)");
    EXPECT_EQ(history_entry_text("", false), "");
    EXPECT_EQ(opened_status_text("releases page"), "Opened releases page");
    EXPECT_EQ(open_failed_status_text("releases page", "no handler"), "Could not open releases page: no handler");
}

}  // namespace
}  // namespace quillmark
