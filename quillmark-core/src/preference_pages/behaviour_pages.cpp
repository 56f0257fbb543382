// Pages 12 to 17: Indentation, Highlighting, Print, Searching, Backup, Auto-Completion.
#include <array>

#include "preference_pages/page_builders.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/editing/auto_indent.hpp"
#include "quillmark/printing/page_setup.hpp"
#include "quillmark/settings/settings_normalize.hpp"

namespace quillmark {

namespace {

using namespace page_builders;

// ---- Indentation

std::optional<LanguageId> chosen_language(std::uint8_t choice) {
    // A choice is a language's number stored in a byte, or the default_indentation_choice marker.
    // The marker must stay distinct from the number of any language offered on the page: a
    // language sharing it would come back as nullopt, and edits meant for that language would go
    // to the editor's own values.
    if (choice == default_indentation_choice) return std::nullopt;
    return static_cast<LanguageId>(choice);
}

// Resolves the style that the marks on the indent options show. apply_indentation_choice starts
// from the same lookup for a language, so a click changes one value of exactly what the user sees
// marked.
IndentStyle effective_indentation(const Settings& settings, std::uint8_t choice) {
    return indentation_for_language(settings.editor, settings.indentation, chosen_language(choice));
}

// Builds a button that chooses which language the indent options below it act on. A click writes
// to the engine's drafts and changes no setting; the style options read the draft later, when they
// are marked or clicked.
PreferenceItem indentation_language_option(std::uint8_t choice) {
    std::string label = choice == default_indentation_choice
                            ? std::string("Default")
                            : std::string(language_display_name(static_cast<LanguageId>(choice)));
    // The second argument, the usual mark taken from the settings, stays empty because the
    // selection lives in the drafts; draft_marked below supplies the mark instead. The draft is
    // stored before drafts_changed is called, so whatever that call refreshes already finds the
    // new choice.
    PreferenceItem item = option(std::move(label), {}, [choice](PreferenceEngine& engine) {
        engine.drafts().indentation_language = choice;
        drafts_changed(engine);
    });
    item.draft_marked = [choice](const Settings&, const PreferenceDrafts& drafts) {
        return drafts.indentation_language == choice;
    };
    return item;
}

using IndentChange = void (*)(IndentStyle&);

// The Default choice changes the editor's own values (and the open editors with them); a
// language choice keeps an override only while it differs from the defaults.
void apply_indentation_choice(PreferenceEngine& engine, IndentChange change, const std::string& status) {
    // The language is read at the click, not when the page is built, so one set of style options
    // serves Default and the languages alike.
    const std::optional<LanguageId> language = chosen_language(engine.drafts().indentation_language);
    if (!language) {
        engine.change_editor(
            [change](EditorPreferences& editor) {
                // The two editor values are copied into an IndentStyle so that the same
                // IndentChange function works here and on a language profile. Both are copied
                // back, and the one the function left alone returns unchanged.
                IndentStyle style{editor.indent_with_spaces, editor.tab_width};
                change(style);
                editor.indent_with_spaces = style.indent_with_spaces;
                editor.tab_width = style.tab_width;
            },
            status);
        return;
    }
    // Open editors of the language type with its profile, so they hear of it too.
    engine.run(
        ChangeSteps{.compares = true, .rethemes = true},
        [language, change](Settings& settings) {
            // Must be a copy: the overrides are edited in place below, and a reference would make
            // the comparison at the end find no difference.
            const IndentationPreferences before = settings.indentation;
            // Starting from the resolved style keeps the value that the click does not touch. With
            // defaults of spaces and 4 and a language that still inherits them, clicking "8" gives
            // spaces and 8, which differs and is stored as an override. Clicking "4" afterwards
            // gives spaces and 4 again, equal to the defaults, and the override is erased.
            IndentStyle style = indentation_for_language(settings.editor, settings.indentation, language);
            change(style);
            const IndentStyle defaults{settings.editor.indent_with_spaces, settings.editor.tab_width};
            if (style == defaults) {
                settings.indentation.overrides.erase(*language);
            } else {
                // The profile takes the width first and the spaces flag second, the reverse of
                // IndentStyle above. It records both values, including one that still equals the
                // default.
                settings.indentation.overrides[*language] =
                    IndentationProfile{style.tab_width, style.indent_with_spaces};
            }
            // False when the click left the profiles as they were, for example when "4" is chosen
            // for a language that already resolves to 4 and has no override: the erase then finds
            // nothing to remove.
            return !(settings.indentation == before);
        },
        status);
}

// The mark and the change are plain function pointers, so the lambdas passed in cannot capture
// anything. The language they apply to comes from the draft, through effective_indentation for the
// mark and apply_indentation_choice for the click.
PreferenceItem indent_option(std::string label, bool (*marked)(const IndentStyle&), IndentChange change,
                             std::string status) {
    PreferenceItem item = option(std::move(label), {}, [change, status = std::move(status)](PreferenceEngine& engine) {
        apply_indentation_choice(engine, change, status);
    });
    // The mark needs both arguments: the draft says which language is meant, and the settings say
    // how that language is indented now. Choosing another language can therefore move the marks
    // without any setting changing.
    item.draft_marked = [marked](const Settings& settings, const PreferenceDrafts& drafts) {
        return marked(effective_indentation(settings, drafts.indentation_language));
    };
    return item;
}

// The open editors follow a changed auto-indent or indentation default, as the Default choice
// makes them do.
constexpr ChangeSteps indentation_reset_steps{.rethemes = true, .trigger = true};

void set_auto_indent_mode(PreferenceEngine& engine, AutoIndentMode mode, const std::string& name) {
    // A click on the current mode reports that and stops before engine.run. This is why the change
    // below can return true without comparing anything.
    if (engine.settings().indentation.auto_indent_mode == mode) {
        set_status(engine, name + " auto-indent already selected");
        return;
    }
    engine.run(
        indentation_reset_steps,
        [mode](Settings& settings) {
            // The mode and the editor's on/off flag describe the same choice and are written
            // together. None turns the flag off; Basic and Advanced both turn it on, and the mode
            // alone tells those two apart. Writing one without the other would leave them
            // contradicting each other.
            settings.indentation.auto_indent_mode = mode;
            settings.editor.auto_indent = mode != AutoIndentMode::none;
            return true;
        },
        name + " auto-indent selected");
}

// Resets the whole indentation group, language overrides and auto-indent mode included, and the
// three editor values that belong to this page. The language chosen in the drafts is not touched
// here.
void restore_indentation_defaults(PreferenceEngine& engine) {
    const Settings defaults = default_settings();
    const Settings& current = engine.settings();
    // This list must match the assignments below. A value that is reset there but not compared
    // here would stay unreset whenever it was the one value that differed, because the function
    // would return early.
    if (current.indentation == defaults.indentation && current.editor.tab_width == defaults.editor.tab_width &&
        current.editor.indent_with_spaces == defaults.editor.indent_with_spaces &&
        current.editor.auto_indent == defaults.editor.auto_indent) {
        set_status(engine, "Indentation defaults already selected");
        return;
    }
    // The change holds a reference to the local defaults, so it has to run before this function
    // returns; a deferred run would need its own copy.
    engine.run(
        indentation_reset_steps,
        [&defaults](Settings& settings) {
            settings.indentation = defaults.indentation;
            settings.editor.tab_width = defaults.editor.tab_width;
            settings.editor.indent_with_spaces = defaults.editor.indent_with_spaces;
            settings.editor.auto_indent = defaults.editor.auto_indent;
            return true;
        },
        "Indentation preferences restored");
}

// The label is the button's text, while the name begins the status message. They differ for the
// None option, whose name is "No", giving "No auto-indent selected".
PreferenceItem auto_indent_option(std::string label, AutoIndentMode mode, std::string name) {
    return option(
        std::move(label), [mode](const Settings& settings) { return settings.indentation.auto_indent_mode == mode; },
        [mode, name = std::move(name)](PreferenceEngine& engine) { set_auto_indent_mode(engine, mode, name); });
}

PreferencePage indentation_page() {
    PreferencePage page{12, "Indentation", {}};
    using L = LanguageId;
    // The table below holds bytes rather than LanguageId values because Default is not a language
    // and needs a place in the same list.
    constexpr std::uint8_t D = default_indentation_choice;
    const auto id = [](L language) { return static_cast<std::uint8_t>(language); };
    // An inner list is one row of buttons. A language has to appear here to be selectable on this
    // page.
    const std::vector<std::vector<std::uint8_t>> choices = {
        {D, id(L::plain_text), id(L::c), id(L::c_sharp), id(L::cpp)},
        {id(L::css), id(L::go), id(L::html), id(L::java_script), id(L::json)},
        {id(L::python), id(L::java), id(L::rust), id(L::toml)},
        {id(L::tsx), id(L::type_script)},
        {id(L::bash), id(L::php), id(L::power_shell), id(L::sql)},
        {id(L::xml), id(L::yaml)},
    };
    auto rows = column({note("Choose a language; language profiles inherit Default until changed:")});
    for (const auto& line : choices) {
        PreferenceRow buttons;
        for (const std::uint8_t choice : line) buttons.items.push_back(indentation_language_option(choice));
        rows.push_back(std::move(buttons));
    }
    // The two mark tests are exact opposites, so one of the pair is marked whatever the style is.
    // Their changes touch the spaces flag and leave the width alone.
    rows.push_back(captioned(
        "Indent using:",
        {indent_option(
             "Tab character", [](const IndentStyle& style) { return !style.indent_with_spaces; },
             [](IndentStyle& style) { style.indent_with_spaces = false; }, "Indentation set to tab characters"),
         indent_option(
             "Space character(s)", [](const IndentStyle& style) { return style.indent_with_spaces; },
             [](IndentStyle& style) { style.indent_with_spaces = true; }, "Indentation set to spaces")}));
    // These changes touch the width and keep the spaces flag. A stored width other than 2, 4 or 8,
    // say 3, matches none of the tests and leaves the three options unmarked.
    rows.push_back(
        captioned("Indent size:", {indent_option(
                                       "2", [](const IndentStyle& style) { return style.tab_width == 2; },
                                       [](IndentStyle& style) { style.tab_width = 2; }, "Indent size set to 2"),
                                   indent_option(
                                       "4", [](const IndentStyle& style) { return style.tab_width == 4; },
                                       [](IndentStyle& style) { style.tab_width = 4; }, "Indent size set to 4"),
                                   indent_option(
                                       "8", [](const IndentStyle& style) { return style.tab_width == 8; },
                                       [](IndentStyle& style) { style.tab_width = 8; }, "Indent size set to 8")}));
    page.groups.push_back(group("Indent Settings", std::move(rows)));
    page.groups.push_back(
        group("Auto-indent", {row({auto_indent_option("None", AutoIndentMode::none, "No"),
                                   auto_indent_option("Basic", AutoIndentMode::basic, "Basic"),
                                   auto_indent_option("Advanced", AutoIndentMode::advanced, "Advanced")})}));
    page.groups.push_back(defaults_group(button("Restore all indentation defaults", restore_indentation_defaults)));
    return page;
}

// ---- Highlighting

constexpr ChangeSteps highlighting_steps{.rehighlights = true};

PreferencePage highlighting_page() {
    PreferencePage page{13, "Highlighting", {}};
    using H = HighlightingPreferences;
    page.groups.push_back(
        group("Smart Highlighting",
              column({member_check("Enable", &Settings::highlighting, &H::smart_enabled, highlighting_steps,
                                   "Smart highlighting toggled"),
                      note("Selecting text highlights its other matches in the active document. The selected "
                           "occurrence keeps the normal selection color.",
                           true)})));
    page.groups.push_back(
        group("Matching", column({member_check("Match case", &Settings::highlighting, &H::smart_match_case,
                                               highlighting_steps, "Smart highlight case matching toggled"),
                                  member_check("Match whole word only", &Settings::highlighting, &H::smart_whole_word,
                                               highlighting_steps, "Smart highlight whole-word matching toggled")})));
    // The restored values are those of a default-constructed HighlightingPreferences, so changing
    // that type's member defaults changes what this button restores. The whole group is replaced,
    // and a field added to it later is reset without an edit here.
    page.groups.push_back(defaults_group(button("Restore highlighting defaults", [](PreferenceEngine& engine) {
        engine.change_group<H>(
            &Settings::highlighting, highlighting_steps, [](H& values) { values = H{}; },
            "Highlighting preferences restored");
    })));
    return page;
}

// ---- Print

constexpr ChangeSteps print_steps{.refocus = true};

// The margin options and the header presets change the print group through here, which passes
// normalize_print_preferences along with their change. The single-field options and switches hand
// the same normalizer to their own builders.
void change_print(PreferenceEngine& engine, const std::function<void(PrintPreferences&)>& change, std::string status) {
    change_normalized(engine, &Settings::print, print_steps, &normalize_print_preferences, change, std::move(status));
}

// Field is deduced from the member and from the value, and the two must agree exactly. A plain int
// passed for a narrower member does not compile, which is why the loops in print_page give their
// variables an explicit type.
template <class Field>
PreferenceItem print_option(std::string label, Field PrintPreferences::*member, Field value, std::string status) {
    return member_option(std::move(label), &Settings::print, member, value, print_steps, std::move(status),
                         &normalize_print_preferences);
}

// One option stands for four settings. It is marked when all four margins equal its value, so 18
// mm left and right with 25 mm top and bottom marks neither 18 nor 25. A click overwrites all
// four, including margins that differed from one another.
PreferenceItem print_margin_option(std::uint16_t millimetres) {
    const std::string label = std::to_string(millimetres) + " mm";
    return option(
        label,
        [millimetres](const Settings& settings) {
            const PrintPreferences& print = settings.print;
            return print.margin_left_mm == millimetres && print.margin_right_mm == millimetres &&
                   print.margin_top_mm == millimetres && print.margin_bottom_mm == millimetres;
        },
        [millimetres, status = "Print margins set to " + label](PreferenceEngine& engine) {
            change_print(
                engine,
                [millimetres](PrintPreferences& print) {
                    print.margin_left_mm = print.margin_right_mm = millimetres;
                    print.margin_top_mm = print.margin_bottom_mm = millimetres;
                },
                status);
        });
}

PreferenceItem print_preset_button(PrintHeaderPreset preset) {
    return button(std::string(print_header_preset_label(preset)), [preset](PreferenceEngine& engine) {
        // The preset is applied to a copy first because applying it also yields the status text,
        // which change_print needs as an argument before the stored settings are changed.
        PrintPreferences print = engine.settings().print;
        const std::string status(apply_print_header_preset(print, preset));
        // The whole copy is stored, so anything the preset alters is carried over, not just the
        // header and footer. The copy is captured by reference and must still exist when the
        // change runs.
        change_print(
            engine, [&print](PrintPreferences& stored) { stored = print; }, status);
    });
}

std::string template_or_none(const std::string& text) { return text.empty() ? std::string("(none)") : text; }

PreferencePage print_page() {
    PreferencePage page{14, "Print", {}};
    using P = PrintPreferences;
    page.groups.push_back(
        group("Output", {row({member_check("Print line number", &Settings::print, &P::line_numbers, print_steps,
                                           "Print line numbers toggled", &normalize_print_preferences),
                              member_check("Wrap long lines", &Settings::print, &P::wrap_long_lines, print_steps,
                                           "Print line wrapping toggled", &normalize_print_preferences)})}));
    page.groups.push_back(group(
        "Page",
        {captioned("Paper:", {print_option("Letter", &P::page_format, PageFormat::letter, "Print paper set to Letter"),
                              print_option("A4", &P::page_format, PageFormat::a4, "Print paper set to A4")}),
         captioned("Orientation:",
                   {print_option("Portrait", &P::landscape, false, "Print orientation set to portrait"),
                    print_option("Landscape", &P::landscape, true, "Print orientation set to landscape")}),
         captioned("Margins (all sides):",
                   {print_margin_option(8), print_margin_option(18), print_margin_option(25)})}));
    std::vector<PreferenceItem> sizes;
    // The loop variable's type must be that of font_size_pt for print_option to deduce Field.
    // std::to_string widens the byte to an int, so 8 becomes the text "8" and not a character.
    for (const std::uint8_t points : {8, 10, 12}) {
        sizes.push_back(print_option(std::to_string(points) + " pt", &P::font_size_pt, points,
                                     "Print font size set to " + std::to_string(points) + " pt"));
    }
    std::vector<PreferenceItem> widths;
    for (const std::uint8_t width : {2, 4, 8}) {
        widths.push_back(print_option(std::to_string(width), &P::tab_width, width,
                                      "Print tab width set to " + std::to_string(width)));
    }
    page.groups.push_back(
        group("Text", {captioned("Font size:", std::move(sizes)), captioned("Tab width:", std::move(widths))}));
    // The text is computed from the settings passed to the function, not fixed while the page is
    // built, so it can follow a preset chosen with the buttons below it.
    auto header_footer = column({value_text([](const Settings& settings) {
        return "Header: " + template_or_none(settings.print.header) +
               "    Footer: " + template_or_none(settings.print.footer);
    })});
    PreferenceRow presets;
    for (const auto preset : {PrintHeaderPreset::file_name_and_page_count, PrintHeaderPreset::full_path_and_page,
                              PrintHeaderPreset::none}) {
        presets.items.push_back(print_preset_button(preset));
    }
    header_footer.push_back(std::move(presets));
    page.groups.push_back(group("Header and Footer", std::move(header_footer)));
    // Restoring the defaults is itself a preset, so this button takes the same path as the header
    // presets and its status text comes from applying the preset too.
    page.groups.push_back(defaults_group(print_preset_button(PrintHeaderPreset::restore_defaults)));
    return page;
}

// ---- Searching

PreferencePage searching_page() {
    PreferencePage page{15, "Searching", {}};
    using S = SearchingPreferences;
    // Builds the same three limits for either of two settings; the member pointer selects which
    // one is written. For 1024 and the first prefix used below, the status reads "Find fill limit
    // set to 1024 characters".
    const auto limit_options = [](std::uint16_t S::*member, std::string_view status_prefix) {
        std::vector<PreferenceItem> items;
        // The explicit 16-bit type matches the member pointer's field. 2047 would not fit in a
        // byte.
        for (const std::uint16_t limit : {256, 1024, 2047}) {
            items.push_back(member_option(std::to_string(limit), &Settings::searching, member, limit, plain_steps,
                                          std::string(status_prefix) + std::to_string(limit) + " characters"));
        }
        return items;
    };
    auto invoked =
        column({member_check("Fill Find field with selected text", &Settings::searching, &S::fill_find_with_selection,
                             plain_steps, "Find selection fill toggled"),
                member_check("Select word under caret when nothing is selected", &Settings::searching,
                             &S::select_word_under_caret, plain_steps, "Find caret word selection toggled")});
    invoked.push_back(captioned("Maximum selection characters to fill:",
                                limit_options(&S::max_fill_selection_chars, "Find fill limit set to ")));
    invoked.push_back(captioned("Minimum selection characters to auto-check In selection:",
                                limit_options(&S::auto_check_in_selection_chars, "In-selection threshold set to ")));
    invoked.push_back({RowLayout::start,
                       {member_check("Fill Find in Files directory from active document", &Settings::searching,
                                     &S::fill_find_files_from_active_document, plain_steps,
                                     "Find in Files directory behavior toggled")}});
    page.groups.push_back(group("When Find Dialog is Invoked", std::move(invoked)));
    page.groups.push_back(group(
        "Replace and Results",
        column({member_check("Confirm Replace All in All Opened Documents", &Settings::searching,
                             &S::confirm_replace_all_open_documents, plain_steps, "Replace All confirmation toggled"),
                member_check("Search Result window: show only one entry per found line", &Settings::searching,
                             &S::one_result_per_line, plain_steps, "Search result line grouping toggled")})));
    page.groups.push_back(defaults_group(button("Restore searching defaults", [](PreferenceEngine& engine) {
        engine.change_group<S>(
            &Settings::searching, plain_steps, [](S& values) { values = S{}; }, "Searching preferences restored");
    })));
    return page;
}

// ---- Backup

constexpr ChangeSteps backup_steps{.reposts_recovery = true};

// The folder buttons change the backup group through here, so that normalize_backup_preferences
// goes with their change; the interval, mode and snapshot controls pass the same normalizer
// themselves.
void change_backup(PreferenceEngine& engine, const std::function<void(BackupPreferences&)>& change,
                   std::string status) {
    change_normalized(engine, &Settings::backup, backup_steps, &normalize_backup_preferences, change,
                      std::move(status));
}

void choose_backup_directory(PreferenceEngine& engine) {
    const auto& ports = engine.ports();
    // The folder picker is supplied through the ports and may be absent; the click then ends with
    // no change and no status.
    if (!ports.pick_folder) return;
    std::optional<std::filesystem::path> start = engine.settings().backup.custom_backup_directory;
    std::error_code error;
    // A stored folder may have been deleted or be unreachable. The error_code overload reports
    // such a failure as false instead of throwing, and the picker is then opened without a
    // starting folder. Only the local copy is cleared: the stored setting stays until a new folder
    // is picked.
    if (start && !std::filesystem::is_directory(*start, error)) start.reset();
    const auto picked = ports.pick_folder("Select a backup directory", start);
    if (!picked) return;  // cancelled: nothing to report
    change_backup(
        engine, [&picked](BackupPreferences& backup) { backup.custom_backup_directory = *picked; },
        "Custom backup directory selected");
}

// Builds one interval choice; 15 gives the label "15 sec" and the status "Recovery interval set to
// 15 seconds". The parameter's type has to match the snapshot interval's field.
PreferenceItem backup_interval_option(std::uint16_t seconds) {
    return member_option(std::to_string(seconds) + " sec", &Settings::backup,
                         &BackupPreferences::snapshot_interval_seconds, seconds, backup_steps,
                         "Recovery interval set to " + std::to_string(seconds) + " seconds",
                         &normalize_backup_preferences);
}

PreferenceItem backup_mode_option(std::string label, FileBackupMode mode) {
    // The status is built before the label is moved into the call. Building it among the arguments
    // could read a label that had already been moved from, since the order in which arguments are
    // evaluated is not fixed.
    std::string status = label + " file backups selected";
    return member_option(std::move(label), &Settings::backup, &BackupPreferences::file_backup_mode, mode, backup_steps,
                         std::move(status), &normalize_backup_preferences);
}

PreferencePage backup_page() {
    PreferencePage page{16, "Backup", {}};
    auto snapshot = column({member_check("Enable session snapshot and periodic backup", &Settings::backup,
                                         &BackupPreferences::session_snapshot_enabled, backup_steps,
                                         "Session recovery snapshots toggled", &normalize_backup_preferences)});
    std::vector<PreferenceItem> intervals;
    for (const std::uint16_t seconds : {1, 7, 15, 30, 60}) intervals.push_back(backup_interval_option(seconds));
    snapshot.push_back(captioned("Back up edited text every:", std::move(intervals)));
    snapshot.push_back(
        {RowLayout::start,
         {note("Recovery snapshots are removed after a clean exit and restored after an interrupted session.", true)}});
    page.groups.push_back(group("Session snapshot and periodic backup", std::move(snapshot)));
    std::vector<PreferenceRow> on_save;
    on_save.push_back(row({backup_mode_option("None", FileBackupMode::none),
                           backup_mode_option("Simple backup", FileBackupMode::simple),
                           backup_mode_option("Verbose backup", FileBackupMode::verbose)}));
    on_save.push_back(
        {RowLayout::start, {note("Simple replaces <filename>.bak. Verbose keeps timestamped backup copies.", true)}});
    on_save.push_back(
        row({value_text([](const Settings& settings) {
                 // An empty optional is the setting's way of saying that backups go beside each
                 // document; there is no separate flag. The "Use document folder" button returns
                 // to that state by resetting the optional.
                 const auto& folder = settings.backup.custom_backup_directory;
                 return "Backup directory: " + (folder ? display_path(*folder) : std::string("beside each document"));
             }),
             button("Choose…", choose_backup_directory), button("Use document folder", [](PreferenceEngine& engine) {
                 change_backup(
                     engine, [](BackupPreferences& backup) { backup.custom_backup_directory.reset(); },
                     "Backups will be stored beside each document");
             })}));
    page.groups.push_back(group("Backup on save", std::move(on_save)));
    return page;
}

// ---- Auto-Completion

constexpr ChangeSteps completion_steps{.refocus = true, .closes_completion = true};
// Unlike completion_steps, this leaves closes_completion off: these switches change the
// auto-insert group, not the source of suggestions or the prefix length that starts them.
constexpr ChangeSteps auto_insert_steps{.refocus = true};

PreferencePage auto_completion_page() {
    PreferencePage page{17, "Auto-Completion", {}};
    using C = AutomaticCompletionPreferences;
    using A = AutoInsertPreferences;
    const auto source = [](std::string label, CompletionSource value, std::string status) {
        return member_option(std::move(label), &Settings::automatic_completion, &C::source, value, completion_steps,
                             std::move(status));
    };
    const auto prefix = [](std::uint8_t length) {
        return member_option(std::to_string(length) + " characters", &Settings::automatic_completion,
                             &C::minimum_prefix_length, length, completion_steps,
                             "Automatic completion starts after " + std::to_string(length) + " characters");
    };
    // The page shows every switch with option marks.
    const auto as_option = [](PreferenceItem item) {
        // Only the kind is replaced, which decides how the item is shown. The mark and the click
        // action that member_check set up are kept, so the item still toggles on and off rather
        // than acting as one of several alternatives.
        item.kind = PreferenceItemKind::option;
        return item;
    };
    // Holds as_option by reference, which is sound because both are locals of this function and
    // insert is called only while the page is being built.
    const auto insert = [&as_option](std::string label, bool A::*member, std::string status) {
        return as_option(
            member_check(std::move(label), &Settings::auto_insert, member, auto_insert_steps, std::move(status)));
    };
    page.groups.push_back(
        group("Suggestions",
              {row({as_option(member_check("Enable auto-completion on each input", &Settings::automatic_completion,
                                           &C::enabled, completion_steps, "Automatic completion toggled"))}),
               captioned("From:",
                         {source("Words", CompletionSource::words, "Automatic completion uses document words"),
                          source("Functions", CompletionSource::functions, "Automatic completion uses API functions"),
                          source("Both", CompletionSource::words_and_functions,
                                 "Automatic completion combines words and API functions")}),
               captioned("Suggest after:", {prefix(2), prefix(3), prefix(4)})}));
    // One switch covers two settings and is marked when both are on. With just one of them on, it
    // appears off.
    PreferenceItem quotes = option(
        "Single and double quotes",
        [](const Settings& settings) {
            return settings.auto_insert.double_quotes && settings.auto_insert.single_quotes;
        },
        [](PreferenceEngine& engine) {
            engine.change_group<A>(
                &Settings::auto_insert, auto_insert_steps,
                [](A& values) {
                    // The combined state is read before either field is written. With double
                    // quotes on and single quotes off, both is false and the click turns the two
                    // on; the next click finds both true and turns the two off. A mixed state thus
                    // goes to on first.
                    const bool both = values.double_quotes && values.single_quotes;
                    values.double_quotes = values.single_quotes = !both;
                },
                "Automatic quotes toggled");
        });
    PreferenceItem custom_pairs = button("Configure custom pairs…", [](PreferenceEngine& engine) {
        // The port is tested again at the click, so the action does nothing without a dialog to
        // open, even if it is invoked while the button is not offered.
        if (engine.ports().open_custom_pairs) engine.ports().open_custom_pairs();
    });
    // Offers the button only where the ports supply the custom pairs dialog. The explicit cast
    // turns the port into the bool that this test returns.
    custom_pairs.offered = [](const PreferencePorts& ports) { return static_cast<bool>(ports.open_custom_pairs); };
    // The quotes and custom pairs items are moved into their row here, so any further adjustment
    // to them has to be made above this point.
    page.groups.push_back(group(
        "Auto-insert", {row({insert("Parentheses ( )", &A::parentheses, "Automatic parentheses toggled"),
                             insert("Brackets [ ]", &A::brackets, "Automatic brackets toggled"),
                             insert("Braces { }", &A::braces, "Automatic braces toggled")}),
                        row({std::move(quotes),
                             insert("HTML/XML close tags", &A::html_xml_tags, "Automatic HTML/XML close tags toggled"),
                             std::move(custom_pairs)})}));
    return page;
}

}  // namespace

// Returns the pages in ascending order of the numbers they carry, 12 to 17. The number is set
// inside each page's builder and not derived from its position, so moving or inserting a page
// means updating both.
std::vector<PreferencePage> behaviour_preference_pages() {
    std::vector<PreferencePage> pages;
    pages.push_back(indentation_page());
    pages.push_back(highlighting_page());
    pages.push_back(print_page());
    pages.push_back(searching_page());
    pages.push_back(backup_page());
    pages.push_back(auto_completion_page());
    return pages;
}

}  // namespace quillmark
