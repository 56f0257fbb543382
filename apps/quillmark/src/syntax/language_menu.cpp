/*
 * Fills the Language menu from the settings and binds the commands its items send. The commands
 * are bound once, at installation, while the items are thrown away and built again at each
 * opening, so an item carries only a command and an argument: the enum value for a built-in
 * language, the name for an imported one. The handlers turn that argument back into a language
 * when the item is chosen, and the same argument decides which item is marked as current.
 */
#include "syntax/language_menu.hpp"

#include <QMenu>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "commands/menu_items.hpp"
#include "editor/document_commands.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "syntax/user_language_commands.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

namespace {

using L = LanguageId;

// The long menu reads this list and the compact one reads the groups below, so a new language has
// to be added to both. The orders are independent too: Batch comes before Bash here but after it
// in group_b.
constexpr std::array long_list = {
    L::ada,         L::assembly,    L::auto_it,     L::batch,        L::bash,    L::c,           L::c_make,
    L::cobol,       L::common_lisp, L::c_sharp,     L::cpp,          L::css,     L::d,           L::dart,
    L::diff,        L::dockerfile,  L::elixir,      L::erlang,       L::forth,   L::fortran,     L::gdscript,
    L::go,          L::haskell,     L::html,        L::ini,          L::java,    L::java_script, L::json,
    L::json5,       L::julia,       L::kotlin,      L::latex,        L::lua,     L::makefile,    L::markdown,
    L::matlab,      L::nim,         L::objective_c, L::ocaml,        L::pascal,  L::perl,        L::php,
    L::post_script, L::power_shell, L::properties,  L::python,       L::r,       L::raku,        L::ruby,
    L::rust,        L::sas,         L::scala,       L::scheme,       L::sql,     L::swift,       L::tcl,
    L::toml,        L::tsx,         L::type_script, L::visual_basic, L::verilog, L::vhdl,        L::xml,
    L::yaml,
};

// The groups are named arrays with static storage because letter_groups holds spans that point
// into them and copies nothing.
constexpr std::array group_a = {L::ada, L::assembly, L::auto_it};
constexpr std::array group_b = {L::bash, L::batch};
constexpr std::array group_c = {L::c, L::c_make, L::cobol, L::common_lisp, L::c_sharp, L::cpp, L::css};
constexpr std::array group_d = {L::d, L::dart, L::diff, L::dockerfile};
constexpr std::array group_e = {L::elixir, L::erlang};
constexpr std::array group_f = {L::forth, L::fortran};
constexpr std::array group_g = {L::gdscript, L::go};
constexpr std::array group_h = {L::haskell, L::html};
constexpr std::array group_i = {L::ini};
constexpr std::array group_j = {L::java, L::java_script, L::json, L::json5, L::julia};
constexpr std::array group_k = {L::kotlin};
constexpr std::array group_l = {L::latex, L::lua};
constexpr std::array group_m = {L::makefile, L::markdown, L::matlab};
constexpr std::array group_n = {L::nim};
constexpr std::array group_o = {L::objective_c, L::ocaml};
constexpr std::array group_p = {L::pascal, L::perl, L::php, L::post_script, L::power_shell, L::properties, L::python};
constexpr std::array group_r = {L::r, L::raku, L::ruby, L::rust};
constexpr std::array group_s = {L::sas, L::scala, L::scheme, L::sql, L::swift};
constexpr std::array group_t = {L::tcl, L::toml, L::tsx, L::type_script};
constexpr std::array group_v = {L::visual_basic, L::verilog, L::vhdl};
constexpr std::array group_x = {L::xml};
constexpr std::array group_y = {L::yaml};

// The count is written out and must follow the rows: Q, U, W and Z have none, which leaves 22. One
// row too many does not compile; one too few leaves an empty group, which the compact menu skips.
const std::array<LanguageLetterGroup, 22> letter_groups = {{
    {"A", group_a}, {"B", group_b}, {"C", group_c}, {"D", group_d}, {"E", group_e}, {"F", group_f},
    {"G", group_g}, {"H", group_h}, {"I", group_i}, {"J", group_j}, {"K", group_k}, {"L", group_l},
    {"M", group_m}, {"N", group_n}, {"O", group_o}, {"P", group_p}, {"R", group_r}, {"S", group_s},
    {"T", group_t}, {"V", group_v}, {"X", group_x}, {"Y", group_y},
}};

// The length is passed along because a string_view need not end in a null character.
QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The argument type has to stay std::size_t, the type under which the set_language handler is
// registered; the handler casts it back to LanguageId.
void add_language_item(QMenu& menu, MenuCommands table, LanguageId language) {
    add_item_command(menu, table, language_display_name(language), WindowCommand::set_language,
                     static_cast<std::size_t>(language));
}

void build_user_language_menu(QMenu& menu, MenuCommands table) {
    add_command_item(menu, table, "Import Riroriz++ UDL / Function List XML…", WindowCommand::import_user_language);
    menu.addSeparator();
    // The list of disabled languages is not consulted here; it filters built-in languages only.
    const std::vector<UserLanguage>& languages = table.settings.user_languages;
    if (languages.empty()) {
        add_menu_note(menu, "No imported languages");
        return;
    }
    // Two passes keep choosing apart from removing: with languages X and Y the menu reads X, Y, a
    // separator, Remove X…, Remove Y….
    for (const UserLanguage& language : languages) {
        add_item_command(menu, table, language.name, WindowCommand::set_user_language, language.name);
    }
    menu.addSeparator();
    for (const UserLanguage& language : languages) {
        add_item_command(menu, table, "Remove " + language.name + "…", WindowCommand::remove_user_language,
                         language.name);
    }
}

void build_completion_api_menu(QMenu& menu, MenuCommands table) {
    add_command_item(menu, table, "Import Riroriz++ autoCompletion XML…", WindowCommand::import_completion_api);
    menu.addSeparator();
    const std::vector<CompletionApi>& apis = table.settings.completion_apis;
    if (apis.empty()) {
        add_menu_note(menu, "No imported completion APIs");
        return;
    }
    // An API is identified by its language, and the menu offers it for removal only, so there is
    // nothing to choose or mark.
    for (const CompletionApi& api : apis) {
        add_item_command(menu, table, "Remove " + api.language + " API…", WindowCommand::remove_completion_api,
                         api.language);
    }
}

// Whether the active document's language is the one named.
bool is_current_language(DocumentAccess documents, std::string_view name) {
    // With no current name nothing matches and no item is marked. Since only names are compared,
    // an imported language that shares a built-in one's display name is marked together with it.
    const std::optional<std::string> current = active_document_language_name(documents);
    return current && *current == name;
}

// The handlers keep a reference to the state, so it must outlive the command table's use of them.
// The two set commands also get a test for the current language, which the remove and import
// commands go without.
void install_language_commands(AppState& state) {
    state.commands.set_for<std::size_t>(
        WindowCommand::set_language,
        [&state](std::size_t item) { set_active_document_language(state, state, static_cast<LanguageId>(item)); }, {},
        [&state](std::size_t item) {
            return is_current_language(state, language_display_name(static_cast<LanguageId>(item)));
        });
    // The language is found when chosen: the menu was built from the list in force.
    state.commands.set_for<std::string>(
        WindowCommand::set_user_language,
        [&state](const std::string& name) {
            const auto& languages = state.handles.settings.settings.user_languages;
            // The name is the key: of two languages with equal names the first is applied, and a
            // name that has left the list since the menu was built does nothing.
            const auto found = std::ranges::find(languages, name, &UserLanguage::name);
            if (found != languages.end()) apply_user_language(state, state, *found);
        },
        {}, [&state](const std::string& name) { return is_current_language(state, name); });
    state.commands.set_for<std::string>(WindowCommand::remove_user_language,
                                        [&state](const std::string& name) { remove_user_language(state, name); });
    state.commands.set_for<std::string>(WindowCommand::remove_completion_api, [&state](const std::string& name) {
        remove_completion_api_command(state, name);
    });
    state.commands.set(WindowCommand::import_user_language, [&state] { import_user_language_files(state); });
    state.commands.set(WindowCommand::import_completion_api, [&state] { import_completion_api_command(state); });
}

}  // namespace

// The span points at a constant with static storage, so callers may keep it.
std::span<const LanguageId> language_menu_order() { return long_list; }

std::span<const LanguageLetterGroup> language_letter_groups() { return letter_groups; }

void build_language_menu(QMenu& menu, MenuCommands table) {
    // Submenus of the last opening are children of the menu; clear() leaves them.
    for (QMenu* submenu : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) submenu->deleteLater();
    // The old submenus are still alive at this point, since deleteLater() waits for the event
    // loop; clearing takes their entries out of the menu at once.
    menu.clear();
    const LanguagePreferences& preferences = table.settings.language;
    // Plain text is added outside the filter below, so there is a way back to it even when every
    // built-in language is disabled.
    add_item_command(menu, table, "None (Normal Text)", WindowCommand::set_language,
                     static_cast<std::size_t>(LanguageId::plain_text));
    menu.addSeparator();
    auto enabled = [&](LanguageId language) { return is_language_enabled(preferences.disabled_languages, language); };
    if (!preferences.compact_menu) {
        for (const LanguageId language : long_list) {
            if (enabled(language)) add_language_item(menu, table, language);
        }
    } else {
        for (const LanguageLetterGroup& group : letter_groups) {
            if (std::ranges::none_of(group.languages, enabled)) continue;
            QMenu* submenu = menu.addMenu(to_qstring(group.letter));
            for (const LanguageId language : group.languages) {
                if (enabled(language)) add_language_item(*submenu, table, language);
            }
        }
    }
    menu.addSeparator();
    build_user_language_menu(*add_submenu(menu, "User Defined Language"), table);
    build_completion_api_menu(*add_submenu(menu, "Completion APIs"), table);
}

// The first build fills the menu before it has ever been shown; later ones pick up imports,
// removals and preference changes. The menu is also the connection's context object, so the
// connection ends with it, but the state is held by reference and must outlive the menu.
void install_language_menu(QMenu& menu, AppState& state) {
    install_language_commands(state);
    build_language_menu(menu, state);
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu, &state] { build_language_menu(menu, state); });
}

}  // namespace quillmark::app
