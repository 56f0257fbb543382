// Pages 7 to 11: New Document, Default Directory, Recent Files History, File Association, Language.
#include <algorithm>
#include <system_error>

#include "preference_pages/page_builders.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/files/file_dialogs.hpp"

namespace quillmark {

namespace {

using namespace page_builders;

// ---- New Document

template <class Field>
PreferenceItem new_document_option(std::string label, Field NewDocumentPreferences::*member, Field value,
                                   std::string status) {
    // One option of a set that shares a field: it counts as selected when the stored field equals
    // `value`. Options built over the same member with different values therefore exclude one
    // another without any grouping code.
    return option(
        std::move(label), [member, value](const Settings& settings) { return settings.new_document.*member == value; },
        [member, value, status = std::move(status)](PreferenceEngine& engine) {
            // Writes the one member and leaves the rest of the group as stored. The status is
            // copied, not moved, so that a later click still has its text.
            engine.change_group<NewDocumentPreferences>(
                &Settings::new_document, compared_steps,
                [member, value](NewDocumentPreferences& group) { group.*member = value; }, status);
        });
}

PreferenceItem new_document_language(std::string label, LanguageId language) {
    // The status is put together before `label` is moved in the return statement; building it
    // inside that call would risk reading an emptied string. "Rust" gives "New document language
    // set to Rust", while plain text has its own wording to avoid the capital in its label.
    std::string status = language == LanguageId::plain_text ? std::string("New document language set to plain text")
                                                            : "New document language set to " + label;
    return new_document_option(std::move(label), &NewDocumentPreferences::language, language, std::move(status));
}

// The line ending, encoding and language options all write to Settings::new_document, so the
// restore button below can reset the page by replacing that one group.
PreferencePage new_document_page() {
    PreferencePage page{7, "New Document", {}};
    page.groups.push_back(group("", column({note("These choices apply to the next untitled document.")})));
    page.groups.push_back(
        group("Format (line ending)",
              {row({new_document_option("Windows (CRLF)", &NewDocumentPreferences::line_ending, LineEnding::cr_lf,
                                        "New documents will use Windows line endings"),
                    new_document_option("Unix (LF)", &NewDocumentPreferences::line_ending, LineEnding::lf,
                                        "New documents will use Unix line endings"),
                    new_document_option("Classic Mac (CR)", &NewDocumentPreferences::line_ending, LineEnding::cr,
                                        "New documents will use classic Mac line endings")})}));
    PreferenceRow encodings;
    // The first entry spells out std::pair because the list's element type is deduced from it; the
    // bare braces that follow cannot be deduced and are converted to that type.
    for (const auto& [label, encoding] : {std::pair{"UTF-8", TextEncoding::utf8},
                                          {"UTF-8 BOM", TextEncoding::utf8_bom},
                                          {"UTF-16 LE", TextEncoding::utf16_le},
                                          {"UTF-16 BE", TextEncoding::utf16_be},
                                          {"Windows-1252", TextEncoding::windows1252}}) {
        // `label` is a plain C string here, so the literal is wrapped in std::string first; two
        // character pointers cannot be joined with +.
        encodings.items.push_back(new_document_option(label, &NewDocumentPreferences::encoding, encoding,
                                                      std::string("New document encoding set to ") + label));
    }
    page.groups.push_back(group("Encoding", {std::move(encodings)}));
    using L = LanguageId;
    // Each inner list becomes one row of buttons, so the grouping here is the layout on the page.
    // A language missing from this table cannot be chosen as the default for new documents from
    // this page.
    const std::vector<std::vector<std::pair<const char*, LanguageId>>> language_rows = {
        {{"Plain text", L::plain_text}, {"C", L::c}, {"C#", L::c_sharp}, {"C++", L::cpp}, {"CSS", L::css}},
        {{"Go", L::go}, {"HTML", L::html}, {"Java", L::java}, {"JavaScript", L::java_script}, {"JSON", L::json}},
        {{"Python", L::python}, {"Rust", L::rust}, {"TOML", L::toml}, {"TypeScript", L::type_script}, {"TSX", L::tsx}},
        {{"Bash", L::bash}, {"PHP", L::php}, {"PowerShell", L::power_shell}, {"SQL", L::sql}, {"XML", L::xml}},
        {{"YAML", L::yaml}},
    };
    std::vector<PreferenceRow> languages;
    for (const auto& line : language_rows) {
        PreferenceRow buttons;
        // Goes through new_document_language rather than new_document_option so that the status
        // text is derived from the label.
        for (const auto& [label, language] : line) buttons.items.push_back(new_document_language(label, language));
        languages.push_back(std::move(buttons));
    }
    page.groups.push_back(group("Default language", std::move(languages)));
    // The whole group belongs to this page, so it is replaced outright, and fields added to
    // NewDocumentPreferences later are covered without a change here.
    page.groups.push_back(defaults_group(button("Restore new-document defaults", [](PreferenceEngine& engine) {
        engine.change_group<NewDocumentPreferences>(
            &Settings::new_document, compared_steps,
            [](NewDocumentPreferences& group) { group = NewDocumentPreferences{}; }, "New-document defaults restored");
    })));
    return page;
}

// ---- Default Directory

void change_default_directory(PreferenceEngine& engine, const std::function<void(DefaultDirectoryPreferences&)>& change,
                              std::string status) {
    // Shared path for the mode options, the folder picker and the restore button, so that all
    // three edit the same group with the same compared_steps.
    engine.change_group<DefaultDirectoryPreferences>(&Settings::default_directory, compared_steps, change,
                                                     std::move(status));
}

// Asks for a folder and, once one is picked, stores it and turns on fixed mode in a single change.
// It serves both the "Choose folder…" button and the "Always use this directory" option when no
// folder is stored yet.
void choose_default_directory(PreferenceEngine& engine) {
    const auto& ports = engine.ports();
    // The picker is an optional port. Without it there is no way to ask, so the call ends with the
    // settings untouched.
    if (!ports.pick_folder) return;
    // A copy, so dropping the start folder below does not alter the stored preference.
    std::optional<std::filesystem::path> start = engine.settings().default_directory.directory;
    std::error_code error;
    // A stored folder may have been deleted or be on a drive that is not there. The error_code
    // overload reports that as false instead of throwing, and the dialog is then opened without a
    // start folder.
    if (start && !std::filesystem::is_directory(*start, error)) start.reset();
    const auto picked = ports.pick_folder("Select a default Open and Save directory", start);
    if (!picked) return;  // cancelled: nothing to report
    change_default_directory(
        engine,
        [&picked](DefaultDirectoryPreferences& group) {
            // Mode and folder are set together: picking a folder while "Follow current document"
            // is active also switches to the fixed mode, so the choice takes effect at once.
            group.mode = DefaultDirectoryMode::fixed;
            group.directory = *picked;
        },
        "Fixed file-dialog directory selected");
}

// Changes the mode alone. The stored folder is kept when another mode is chosen, so a later return
// to the fixed mode can use it again.
PreferenceItem directory_mode_option(std::string label, DefaultDirectoryMode mode, std::string status) {
    return option(
        std::move(label), [mode](const Settings& settings) { return settings.default_directory.mode == mode; },
        [mode, status = std::move(status)](PreferenceEngine& engine) {
            change_default_directory(
                engine, [mode](DefaultDirectoryPreferences& group) { group.mode = mode; }, status);
        });
}

PreferencePage default_directory_page() {
    PreferencePage page{8, "Default Directory", {}};
    // The empty status is not used, because the click action that would carry it is replaced just
    // below. What remains from directory_mode_option is the label and the test for the selected
    // mark.
    auto fixed = directory_mode_option("Always use this directory", DefaultDirectoryMode::fixed, "");
    fixed.click = [](PreferenceEngine& engine) {
        // Fixed mode needs a folder. With none stored, the picker opens and sets both values; if
        // it is cancelled, the mode stays what it was. With a folder stored, the change below
        // flips the mode without asking.
        if (!engine.settings().default_directory.directory) {
            choose_default_directory(engine);
            return;
        }
        change_default_directory(
            engine, [](DefaultDirectoryPreferences& group) { group.mode = DefaultDirectoryMode::fixed; },
            "Fixed file-dialog directory enabled");
    };
    page.groups.push_back(
        group("Open and Save dialogs",
              column({directory_mode_option("Follow current document", DefaultDirectoryMode::follow_current_document,
                                            "File dialogs will follow the current document"),
                      directory_mode_option("Remember last used directory", DefaultDirectoryMode::remember_last_used,
                                            "File dialogs will remember the operating-system location"),
                      std::move(fixed)})));
    // Shows the stored folder whichever mode is active, so it can name a folder that the current
    // mode does not use.
    page.groups.push_back(group("Fixed directory", column({value_text([](const Settings& settings) {
                                                               const auto& folder =
                                                                   settings.default_directory.directory;
                                                               return folder ? display_path(*folder)
                                                                             : std::string("No directory selected");
                                                           }),
                                                           button("Choose folder…", choose_default_directory)})));
    // Replaces the mode and the folder together, so a folder chosen earlier is not kept by this
    // button.
    page.groups.push_back(defaults_group(button("Restore directory defaults", [](PreferenceEngine& engine) {
        change_default_directory(
            engine, [](DefaultDirectoryPreferences& group) { group = DefaultDirectoryPreferences{}; },
            "Default-directory settings restored");
    })));
    return page;
}

// ---- Recent Files History

void keep_first(std::vector<std::filesystem::path>& list, std::size_t count) {
    // Drops entries from the end. The size test matters because resize would otherwise grow a
    // short list with empty paths: with a count of 5, twelve entries become the first five, and
    // three entries stay three. A count of 0 empties the list.
    if (list.size() > count) list.resize(count);
}

void change_recent_files(PreferenceEngine& engine, const std::function<void(RecentFilesPreferences&)>& change,
                         std::string status) {
    // Uses run directly instead of change_group because the edit spans two parts of Settings: the
    // preferences and the list they limit. Trimming in the same step means the two are changed
    // together.
    engine.run(
        recent_files_steps,
        [&change](Settings& settings) {
            // The copy allows a comparison after the edit. Choosing the value already stored
            // returns false and skips the trimming; any real change, even to the label style, goes
            // on to trim. Going from 30 to 5 drops the unpinned entries after the fifth, and
            // choosing 30 again does not bring them back.
            const RecentFilesPreferences before = settings.recent_file_history;
            change(settings.recent_file_history);
            if (settings.recent_file_history == before) return false;
            // A limit above 30 from an edited file never keeps more than 30 entries.
            keep_first(settings.recent_files,
                       std::min(settings.recent_file_history.max_files, recent_files_trim_limit));
            return true;
        },
        std::move(status));
}

// The mark needs an exact match, so a stored limit that is not offered, such as 15, leaves the
// five choices unmarked. A limit of 0 is the "Disabled" choice and empties the unpinned list
// through keep_first; the pinned list is not touched.
PreferenceItem recent_limit_option(std::string label, std::uint8_t limit, std::string status) {
    return option(
        std::move(label), [limit](const Settings& settings) { return settings.recent_file_history.max_files == limit; },
        [limit, status = std::move(status)](PreferenceEngine& engine) {
            change_recent_files(
                engine, [limit](RecentFilesPreferences& group) { group.max_files = limit; }, status);
        });
}

// Two options over one bool. They affect how entries are labelled, but go through
// change_recent_files like the limit and so share its trimming.
PreferenceItem recent_label_option(std::string label, bool full_path, std::string status) {
    return option(
        std::move(label),
        [full_path](const Settings& settings) { return settings.recent_file_history.show_full_path == full_path; },
        [full_path, status = std::move(status)](PreferenceEngine& engine) {
            change_recent_files(
                engine, [full_path](RecentFilesPreferences& group) { group.show_full_path = full_path; }, status);
        });
}

void clear_unpinned_recent_files(PreferenceEngine& engine) {
    // Nothing to clear, so no change is run and the click is answered with a status message alone,
    // if that port is set.
    if (engine.settings().recent_files.empty()) {
        if (engine.ports().set_status)
            engine.ports().set_status("Unpinned recent-file history is already empty; pins were kept");
        return;
    }
    // Calls run with its own steps, since the preferences group stays the same and just the stored
    // list changes; the comparison in change_recent_files would see no difference.
    engine.run(
        ChangeSteps{.refreshes_recent_files = true, .trigger = true},
        [](Settings& settings) {
            // Pins are held in a separate list, pinned_recent_files, and so survive. Returning
            // true needs no comparison here because the empty case has already left the function.
            settings.recent_files.clear();
            return true;
        },
        "Unpinned recent-file history cleared; pins were kept");
}

PreferencePage recent_files_page() {
    PreferencePage page{9, "Recent Files History", {}};
    page.groups.push_back(
        group("Maximum entries", {row({recent_limit_option("Disabled", 0, "Recent-file history disabled"),
                                       recent_limit_option("5", 5, "Recent-file history limited to 5 entries"),
                                       recent_limit_option("10", 10, "Recent-file history limited to 10 entries"),
                                       recent_limit_option("20", 20, "Recent-file history limited to 20 entries"),
                                       recent_limit_option("30", 30, "Recent-file history limited to 30 entries")})}));
    page.groups.push_back(group(
        "Menu labels", {row({recent_label_option("Show full path", true, "Recent files show full paths"),
                             recent_label_option("Show file name only", false, "Recent files show file names")})}));
    page.groups.push_back(group(
        "Stored history",
        {row({value_text(recent_files_counts_text), button("Clear unpinned history", clear_unpinned_recent_files)})}));
    // Restores the limit and label style, not the history. If the default limit is lower than the
    // number of stored entries, the surplus is trimmed as with any other limit change.
    page.groups.push_back(defaults_group(button("Restore recent-file defaults", [](PreferenceEngine& engine) {
        change_recent_files(
            engine, [](RecentFilesPreferences& group) { group = RecentFilesPreferences{}; },
            "Recent-file defaults restored");
    })));
    return page;
}

// ---- File Association

void apply_extension_lists(PreferenceEngine& engine) {
    // The text boxes edit drafts, and Settings change only after both lists have parsed and do not
    // overlap. An error on the way leaves the typed text in place, so the user can correct it.
    PreferenceDrafts& drafts = engine.drafts();
    // Used on every way out after the message is set, so listeners see the final text. The port is
    // optional.
    const auto changed = [&engine] {
        if (engine.ports().drafts_changed) engine.ports().drafts_changed();
    };
    // The session list is checked first, so when both texts are wrong its error is the one shown,
    // and the workspace error appears on the next try.
    auto session =
        parse_extension_list(drafts.extension_session_text, ExtensionListKind::session, default_session_extensions);
    if (!session) {
        drafts.extension_message = extension_list_error_text(session.error());
        return changed();
    }
    auto workspace = parse_extension_list(drafts.extension_workspace_text, ExtensionListKind::project_workspace,
                                          default_project_workspace_extensions);
    if (!workspace) {
        drafts.extension_message = extension_list_error_text(workspace.error());
        return changed();
    }
    // An extension has to belong to one kind of file. One that is in both lists, such as xml
    // entered twice, is refused before anything is saved.
    if (lists_overlap(*session, *workspace)) {
        drafts.extension_message = extension_list_error_text({ExtensionListError::Kind::overlap});
        return changed();
    }
    // Writes the parsed lists back, so the boxes show the entries as they were understood, in one
    // uniform format. This must come before the run below, which moves the lists away.
    drafts.extension_session_text = join_comma_separated(*session);
    drafts.extension_workspace_text = join_comma_separated(*workspace);
    // An old error has to go before the run, which receives a pointer to this same string.
    drafts.extension_message.clear();
    const ChangeResult result = engine.run(
        plain_steps,
        [&](Settings& settings) {
            // The parsed lists are moved, not copied, so this callback can be carried out just
            // once and the lists must not be read after it.
            settings.session_extensions.session = std::move(*session);
            settings.session_extensions.project_workspace = std::move(*workspace);
            return true;
        },
        "Session and Project Panel workspace extensions saved", &drafts.extension_message);
    // Overwrites the message for a saved result alone; for another result, the text stays as the
    // run left it.
    if (result == ChangeResult::saved)
        drafts.extension_message = "Session and Project Panel workspace extensions saved.";
    changed();
}

// Follows the same order as apply_extension_lists without parsing or overlap checks, because the
// lists come from the built-in defaults. Unapplied text in both boxes is replaced.
void restore_extension_defaults(PreferenceEngine& engine) {
    PreferenceDrafts& drafts = engine.drafts();
    const SessionExtensionPreferences defaults = default_session_extension_preferences();
    drafts.extension_session_text = join_comma_separated(defaults.session);
    drafts.extension_workspace_text = join_comma_separated(defaults.project_workspace);
    drafts.extension_message.clear();
    const ChangeResult result = engine.run(
        plain_steps,
        [&defaults](Settings& settings) {
            // `defaults` is const and is copied here; the draft texts above were made from the
            // same object, so the boxes and the stored lists agree.
            settings.session_extensions = defaults;
            return true;
        },
        "Default session extensions restored", &drafts.extension_message);
    if (result == ChangeResult::saved) drafts.extension_message = "Default extensions restored.";
    if (engine.ports().drafts_changed) engine.ports().drafts_changed();
}

void open_default_apps_settings(PreferenceEngine& engine) {
    const auto& ports = engine.ports();
    // An empty optional means success. A missing port is turned into an error text, so it takes
    // the same path as a failed launch and the user still gets the manual instructions.
    std::optional<std::string> error =
        ports.open_default_apps ? ports.open_default_apps() : std::optional<std::string>("no system handler");
    if (!error) {
        if (ports.set_status) ports.set_status("Opened operating-system application settings");
        return;
    }
    // The error text is added after the advice. It is safe to dereference here because the
    // successful case has already returned.
    if (ports.show_error) {
        ports.show_error("Could not open application settings",
                         "Open the operating system's default-app settings manually.\n\n" + *error);
    }
}

PreferencePage file_association_page() {
    PreferencePage page{10, "File Association", {}};
    page.groups.push_back(group("", column({note("Runtime extension preferences control Quillmark dialogs and routing. "
                                                 "Installer associations are a separate, static operating-system "
                                                 "contract.")})));
    // The ids passed to field() here and to message() below are the names of the PreferenceDrafts
    // members that apply_extension_lists reads and writes. Renaming a member means changing its
    // string here too, which the compiler will not point out.
    auto lists = column({note("Session extensions (first is preferred when saving)"),
                         field("extension_session_text", "qmsession"),
                         note("Project Panel workspace XML extensions (not folders opened with --workspace)"),
                         field("extension_workspace_text", "workspace, xml")});
    lists.push_back(row({button("Apply extension lists", apply_extension_lists),
                         button("Restore extension defaults", restore_extension_defaults)}));
    // Appends to the existing rows so that the message comes straight after the buttons that
    // produce it. The rows are moved out of a temporary that lives as long as the loop.
    for (auto& line : column({message("extension_message"),
                              note("Use comma, semicolon, or whitespace separators. Leading dots are optional; "
                                   "multi-dot extensions are supported.",
                                   true)})) {
        lists.push_back(std::move(line));
    }
    page.groups.push_back(group("Session and Project Panel workspace extensions", std::move(lists)));
    // Ignores the settings: this text comes from the program's own list of text file extensions,
    // not from the user's choices.
    page.groups.push_back(group("Supported extensions",
                                column({value_text([](const Settings&) { return supported_extensions_text(); })})));
    // The summary is made from the stored settings, not from the drafts, so text typed above does
    // not appear here until it has been applied.
    page.groups.push_back(group(
        "Registered application types",
        column({note("Documents: registered as files Quillmark can open"), value_text([](const Settings& settings) {
                    return runtime_extensions_summary(settings.session_extensions);
                }),
                note("The MSI registers .qmsession per user. Custom extensions can be chosen manually in Windows "
                     "Default Apps.")})));
    page.groups.push_back(
        {"Choose defaults", true, {row({button("Open Windows Default Apps…", open_default_apps_settings)})}});
    return page;
}

// ---- Language

PreferenceItem language_check(LanguageId language) {
    // The settings hold the languages that are switched off, so the check mark is the negated
    // lookup. An empty set means every offered language is checked, and a language added later
    // starts out visible.
    return check(
        std::string(language_display_name(language)),
        [language](const Settings& settings) { return !settings.language.disabled_languages.contains(language); },
        [language](PreferenceEngine& engine) {
            engine.change_group<LanguagePreferences>(
                &Settings::language, interface_steps,
                [language](LanguagePreferences& group) {
                    // Toggles by using the result of erase: 1 means the language was disabled and
                    // is now enabled, 0 means it was not in the set and is now added to it.
                    if (!group.disabled_languages.erase(language)) group.disabled_languages.insert(language);
                },
                "Language menu availability updated");
        });
}

// Both menu forms share one bool, with true for the compact submenus. The change runs with
// interface_steps, like the language checks, since it alters the same menu.
PreferenceItem menu_form_option(std::string label, bool compact, std::string status) {
    return option(
        std::move(label), [compact](const Settings& settings) { return settings.language.compact_menu == compact; },
        [compact, status = std::move(status)](PreferenceEngine& engine) {
            engine.change_group<LanguagePreferences>(
                &Settings::language, interface_steps,
                [compact](LanguagePreferences& group) { group.compact_menu = compact; }, status);
        });
}

PreferencePage language_page() {
    PreferencePage page{11, "Language", {}};
    using L = LanguageId;
    // Holds the same languages as the table on the New Document page except plain text, which
    // therefore cannot be hidden from here. A new language has to be entered in both tables to
    // appear on both pages.
    const std::vector<std::vector<LanguageId>> offered = {
        {L::c, L::c_sharp, L::cpp, L::css, L::html},
        {L::go, L::java, L::java_script, L::json},
        {L::python, L::rust, L::toml},
        {L::tsx, L::type_script},
        {L::bash, L::php, L::power_shell, L::sql},
        {L::xml, L::yaml},
    };
    std::vector<PreferenceRow> rows;
    rows.push_back(row({menu_form_option("Compact alphabetic submenus", true, "Compact Language menu enabled"),
                        menu_form_option("Flat language list", false, "Flat Language menu enabled")}));
    rows.push_back({RowLayout::start, {note("Available items (clear a language to hide it from the menu):")}});
    for (const auto& line : offered) {
        PreferenceRow checks;
        // Each check edits the shared set for its own language, so the checks are independent,
        // unlike the two menu form options above them.
        for (LanguageId language : line) checks.items.push_back(language_check(language));
        rows.push_back(std::move(checks));
    }
    rows.push_back({RowLayout::start,
                    {note("Hidden languages are still detected when files open; this setting only declutters the "
                          "Language menu.")}});
    page.groups.push_back(group("Language Menu", std::move(rows)));
    // Replaces the whole group, which resets the menu form along with the set of hidden languages.
    page.groups.push_back(defaults_group(button("Restore language defaults", [](PreferenceEngine& engine) {
        engine.change_group<LanguagePreferences>(
            &Settings::language, interface_steps, [](LanguagePreferences& group) { group = LanguagePreferences{}; },
            "Language preferences restored");
    })));
    return page;
}

}  // namespace

// Continues the numbering of editor_preference_pages: the push order has to match the numbers 7 to
// 11 written inside the builders.
std::vector<PreferencePage> file_preference_pages() {
    std::vector<PreferencePage> pages;
    pages.push_back(new_document_page());
    pages.push_back(default_directory_page());
    pages.push_back(recent_files_page());
    pages.push_back(file_association_page());
    pages.push_back(language_page());
    return pages;
}

// Counts the two lists separately. With two pins and five other entries the text is "2 pinned · 5
// unpinned". It takes Settings directly, so the page can hand it to value_text without a wrapper.
std::string recent_files_counts_text(const Settings& settings) {
    return std::to_string(settings.pinned_recent_files.size()) + " pinned · " +
           std::to_string(settings.recent_files.size()) + " unpinned";
}

// Extensions are stored without a leading dot, and the dot is added on a copy for display. The
// entries "workspace" and "xml" are joined as ".workspace" and ".xml", while the stored list stays
// as it was.
std::string format_extension_list(const std::vector<std::string>& extensions) {
    std::vector<std::string> dotted;
    for (const auto& entry : extensions) dotted.push_back("." + entry);
    return join_comma_separated(dotted);
}

std::string runtime_extensions_summary(const SessionExtensionPreferences& extensions) {
    return "Runtime sessions: " + format_extension_list(extensions.session) +
           " · Project Panel workspaces: " + format_extension_list(extensions.project_workspace);
}

std::string supported_extensions_text() {
    std::string text;
    for (std::string_view extension : text_file_extensions()) {
        // The separator goes in front of every entry but the first, so the text has no trailing
        // spaces: "txt" and "md" would give ".txt  .md".
        if (!text.empty()) text += "  ";
        text += '.';
        // Appended in its own step because `extension` is a string_view, which += accepts directly
        // without building a temporary string.
        text += extension;
    }
    return text;
}

}  // namespace quillmark
