// Pages 0 to 6: General, Toolbar, Tab Bar, Editing 1, Editing 2, Dark Mode, Margins/Border/Edge.
#include <algorithm>

#include "preference_pages/page_builders.hpp"

namespace quillmark {

namespace {

using namespace page_builders;

// Unlike the other items on pages 0 to 6, this one changes a setting through set_ui_language
// instead of change_editor or change_interface, and passes no status text. The selected mark comes
// from comparing the Settings handed in with `language`, so the item holds no state of its own
// that could go stale.
PreferenceItem language_option(std::string label, UiLanguage language) {
    return option(
        std::move(label), [language](const Settings& settings) { return settings.ui_language == language; },
        [language](PreferenceEngine& engine) { engine.set_ui_language(language); });
}

// The limits a "−" or "+" keeps a stepped value within (the loader's range for the value).
template <class Group>
struct StepRange;
// Ties a preference group to its limits and to the engine call that edits it, so step_button can
// work from the group type alone. The primary template has no body: stepping a field of another
// group does not compile until that group gets its own specialization.
template <>
struct StepRange<EditorPreferences> {
    // The limits belong to the group, not to a single field. Stepping a second EditorPreferences
    // member through step_button would clamp it to the font size range, so such a field needs
    // limits of its own first.
    static constexpr int low = min_editor_font_size, high = max_editor_font_size;
    static ChangeResult change(PreferenceEngine& engine, const std::function<void(EditorPreferences&)>& change,
                               std::string status) {
        return engine.change_editor(change, std::move(status));
    }
};
// Same contract for the interface group, with the label length as its one stepped value. The
// toggles in this group do not pass through here.
template <>
struct StepRange<InterfacePreferences> {
    static constexpr int low = min_tab_label_chars, high = max_tab_label_chars;
    // Must keep the same signature as the editor version, because step_button calls both through
    // StepRange<Group>::change.
    static ChangeResult change(PreferenceEngine& engine, const std::function<void(InterfacePreferences&)>& change,
                               std::string status) {
        return engine.change_interface(change, std::move(status));
    }
};

// "−" or "+": the stored value moved by `step` within its range.
template <class Group, class Number>
PreferenceItem step_button(std::string label, Number Group::*member, int step, std::string status) {
    // The closure owns its copy of the status text and passes it on by copy, since the same button
    // can be clicked repeatedly and needs the text again next time.
    return button(std::move(label), [member, step, status = std::move(status)](PreferenceEngine& engine) {
        StepRange<Group>::change(
            engine,
            [member, step](Group& group) {
                // The sum is worked out as int and clamped before the cast, so a narrow unsigned
                // field cannot wrap below zero or past its top. The braces in int{...} reject a
                // member type that int might not hold. Clamping makes steps near a limit uneven:
                // from two below the upper limit, +4 lands on the limit, and a following -4 ends
                // two lower than the start, as long as the range has room for it.
                group.*member = static_cast<Number>(
                    std::clamp(int{group.*member} + step, StepRange<Group>::low, StepRange<Group>::high));
            },
            status);
    });
}

// The first member of the page is its number, which equals its place in the list built by
// editor_preference_pages. Language and font size share this page but live apart: the language is
// a direct Settings field, the font size is part of EditorPreferences.
PreferencePage general_page() {
    PreferencePage page{0, "General", {}};
    page.groups.push_back(group(
        "Localization",
        {row({language_option("System language", UiLanguage::system), language_option("English", UiLanguage::english)}),
         row({language_option("Français", UiLanguage::french), language_option("Deutsch", UiLanguage::german),
              language_option("Español", UiLanguage::spanish)})}));
    // The readout and both buttons use the same stored font_size, so the text needs no separate
    // counter. The buttons move it by one point.
    page.groups.push_back(group(
        "Editor font", {row({value_text([](const Settings& settings) {
                                 return "Editor font size: " + std::to_string(settings.editor.font_size) + " pt";
                             }),
                             step_button("\u2212", &EditorPreferences::font_size, -1, "Editor font size decreased"),
                             step_button("+", &EditorPreferences::font_size, +1, "Editor font size increased")})}));
    // Replaces the whole group, which reaches well beyond this page: theme, tab width, word wrap,
    // line numbers and the other editor fields shown on pages 3 to 6 go back to their defaults
    // too. The interface language is outside the group and stays as it is.
    page.groups.push_back(defaults_group(button("Reset editor preferences", [](PreferenceEngine& engine) {
        engine.change_editor([](EditorPreferences& editor) { editor = EditorPreferences{}; },
                             "Editor preferences reset");
    })));
    return page;
}

PreferencePage toolbar_page() {
    PreferencePage page{1, "Toolbar", {}};
    page.groups.push_back(group(
        "Application bars", column({make_interface_toggle_row("Show toolbar", &InterfacePreferences::show_toolbar,
                                                              "Toolbar visibility toggled"),
                                    make_interface_toggle_row("Show status bar", &InterfacePreferences::show_status_bar,
                                                              "Status bar visibility toggled")})));
    // Touches the two fields shown on this page and leaves the tab bar fields of the same group
    // alone. The values are written out here, so a changed default in InterfacePreferences does
    // not reach this button by itself.
    page.groups.push_back(defaults_group(button("Restore toolbar defaults", [](PreferenceEngine& engine) {
        engine.change_interface(
            [](InterfacePreferences& group) {
                group.show_toolbar = true;
                group.show_status_bar = true;
            },
            "Toolbar defaults restored");
    })));
    return page;
}

PreferencePage tab_bar_page() {
    PreferencePage page{2, "Tab Bar", {}};
    page.groups.push_back(group(
        "Visibility and appearance",
        column({make_interface_toggle_row("Show tab bar", &InterfacePreferences::show_tab_bar,
                                          "Tab bar visibility toggled"),
                make_interface_toggle_row("Show close button on each tab",
                                          &InterfacePreferences::show_tab_close_buttons, "Tab close buttons toggled"),
                make_interface_toggle_row("Reduce tab bar height", &InterfacePreferences::reduced_tab_bar,
                                          "Reduced tab bar toggled")})));
    page.groups.push_back(
        group("Mouse behavior", column({make_interface_toggle_row("Close document on double-click",
                                                                  &InterfacePreferences::close_tab_on_double_click,
                                                                  "Double-click tab closing toggled")})));
    // Starts as a list of rows from column() and grows below, because the length readout and its
    // two buttons have to share one row.
    auto labels = column({make_interface_toggle_row("Use first line for untitled tab names",
                                                    &InterfacePreferences::derive_untitled_name_from_first_line,
                                                    "Untitled tab naming toggled")});
    // The step is taken from the stored value, which the loader keeps within the range but not
    // on the grid of 4.
    labels.push_back(row(
        {value_text([](const Settings& settings) {
             // Reads the stored number, so after a clamped step the text shows the value really
             // kept rather than the one asked for.
             return "Maximum displayed label length: " + std::to_string(settings.interface.max_tab_label_chars) +
                    " characters";
         }),
         step_button("\u2212", &InterfacePreferences::max_tab_label_chars, -4, "Maximum tab label length decreased"),
         step_button("+", &InterfacePreferences::max_tab_label_chars, +4, "Maximum tab label length increased")}));
    labels.push_back({RowLayout::start,
                      {note("Truncation changes only the tab presentation; hover a tab for its full title, path, and "
                            "untitled creation time.",
                            true)}});
    page.groups.push_back(group("Document labels", std::move(labels)));
    // Resets this page's share of InterfacePreferences. Assigning a whole new group would be
    // shorter but would also reset the toolbar and status bar choices made on page 1.
    page.groups.push_back(defaults_group(button("Restore tab bar defaults", [](PreferenceEngine& engine) {
        engine.change_interface(
            [](InterfacePreferences& group) {
                // A default-constructed group supplies the values, so these follow the struct when
                // its defaults change. The list of copied fields does not: a setting added to this
                // page must be added here as well, or the button will skip it.
                const InterfacePreferences defaults;
                group.show_tab_bar = defaults.show_tab_bar;
                group.show_tab_close_buttons = defaults.show_tab_close_buttons;
                group.reduced_tab_bar = defaults.reduced_tab_bar;
                group.close_tab_on_double_click = defaults.close_tab_on_double_click;
                group.derive_untitled_name_from_first_line = defaults.derive_untitled_name_from_first_line;
                group.max_tab_label_chars = defaults.max_tab_label_chars;
            },
            "Tab bar defaults restored");
    })));
    return page;
}

// This page has no restore button of its own. Its three fields, auto_indent, indent_with_spaces
// and tab_width, are put back by the editor reset on the General page.
PreferencePage editing_1_page() {
    PreferencePage page{3, "Editing 1", {}};
    // The toggle carries option marks here, not check marks.
    PreferenceItem auto_indent = make_editor_toggle_row("Auto-indent on Enter", &EditorPreferences::auto_indent,
                                                        "Automatic indentation toggled");
    // Changes the kind after the toggle is built, so the label, state test and click action from
    // make_editor_toggle_row stay in place. It has to happen before the item is moved into its
    // row.
    auto_indent.kind = PreferenceItemKind::option;
    // Tabs and spaces are two options over one bool, with false meaning tabs. The tab widths name
    // std::uint8_t explicitly because a plain literal such as 2 is an int and would not agree with
    // the field's type.
    page.groups.push_back(group(
        "Indentation",
        {row({std::move(auto_indent)}),
         row({editor_option("Use tabs", &EditorPreferences::indent_with_spaces, false, "New indentation set to tabs"),
              editor_option("Use spaces", &EditorPreferences::indent_with_spaces, true,
                            "New indentation set to spaces")}),
         row({note("Tab width:"),
              editor_option<std::uint8_t>("2", &EditorPreferences::tab_width, 2, "Tab width set to 2"),
              editor_option<std::uint8_t>("4", &EditorPreferences::tab_width, 4, "Tab width set to 4"),
              editor_option<std::uint8_t>("8", &EditorPreferences::tab_width, 8, "Tab width set to 8")})}));
    return page;
}

PreferencePage editing_2_page() {
    PreferencePage page{4, "Editing 2", {}};
    page.groups.push_back(
        group("Default editor display",
              column({make_editor_toggle_row("Word wrap", &EditorPreferences::word_wrap, "Word wrap toggled"),
                      make_editor_toggle_row("Space and tab symbols", &EditorPreferences::show_whitespace,
                                             "Whitespace symbols toggled"),
                      make_editor_toggle_row("End-of-line symbols", &EditorPreferences::show_end_of_line,
                                             "End-of-line symbols toggled")})));
    // Clears the three display flags of this page and nothing else in EditorPreferences. The false
    // values are literals, so they must be kept in step with the struct by hand.
    page.groups.push_back(defaults_group(button("Restore Editing 2 defaults", [](PreferenceEngine& engine) {
        engine.change_editor(
            [](EditorPreferences& editor) {
                editor.word_wrap = false;
                editor.show_whitespace = false;
                editor.show_end_of_line = false;
            },
            "Editing 2 defaults restored");
    })));
    return page;
}

PreferencePage dark_mode_page() {
    PreferencePage page{5, "Dark Mode", {}};
    page.groups.push_back(
        group("Color mode",
              {row({editor_option("Light mode", &EditorPreferences::theme, Theme::light, "Light theme enabled"),
                    editor_option("Dark mode", &EditorPreferences::theme, Theme::dark, "Dark theme enabled")})}));
    // Sets just the theme, so the font, indentation and margin choices in the same group survive.
    page.groups.push_back(defaults_group(button("Restore light mode", [](PreferenceEngine& engine) {
        engine.change_editor([](EditorPreferences& editor) { editor.theme = Theme::light; },
                             "Default color mode restored");
    })));
    return page;
}

PreferencePage margins_page() {
    PreferencePage page{6, "Margins/Border/Edge", {}};
    // Collects the rows step by step: column() supplies the stacked lines, and the side-by-side
    // width options are appended as one row after the note that introduces them. The push order is
    // the display order within the group.
    auto margin = column({make_editor_toggle_row("Display line numbers", &EditorPreferences::show_line_numbers,
                                                 "Line number margin toggled"),
                          note("Line-number width")});
    margin.push_back(row({editor_option("Automatic", &EditorPreferences::line_number_width, LineNumberWidth::automatic,
                                        "Automatic line-number width selected"),
                          editor_option("Fixed (minimum 4 digits)", &EditorPreferences::line_number_width,
                                        LineNumberWidth::fixed, "Fixed line-number width selected")}));
    margin.push_back(
        {RowLayout::start,
         {note("Fixed width prevents jitter in small documents and still expands beyond 9,999 lines.", true)}});
    page.groups.push_back(group("Line number margin", std::move(margin)));

    using Indicator = CurrentLineIndicatorSetting;
    // The three indicator options write one enum field, so choosing one replaces the previous
    // choice. They go in before the remaining lines so that they stay directly under their heading
    // note.
    auto current = column({note("Current-line indicator")});
    current.push_back(row({editor_option("None", &EditorPreferences::current_line_indicator, Indicator::none,
                                         "Current-line indicator disabled"),
                           editor_option("Background", &EditorPreferences::current_line_indicator,
                                         Indicator::background, "Current-line background selected"),
                           editor_option("Frame", &EditorPreferences::current_line_indicator, Indicator::frame,
                                         "Framed current line selected")}));
    // The temporary list lives until the loop ends, and its elements are not const, so each row
    // can be moved out instead of copied.
    for (auto& line : column({note("Background and frame colors follow the active light or dark theme.", true),
                              make_editor_toggle_row("Show indent guides", &EditorPreferences::show_indent_guides,
                                                     "Indent guides toggled"),
                              make_editor_toggle_row("Show wrap continuation symbols",
                                                     &EditorPreferences::show_wrap_symbols, "Wrap symbols toggled")})) {
        current.push_back(std::move(line));
    }
    page.groups.push_back(group("Current line and guides", std::move(current)));
    page.groups.push_back(defaults_group(button("Restore margin and guide defaults", [](PreferenceEngine& engine) {
        engine.change_editor(
            [](EditorPreferences& editor) {
                // Same approach as the tab bar page: five fields are copied from a fresh group,
                // and the theme, font and editing fields are left out on purpose of scope. A new
                // option on this page needs its own line here.
                const EditorPreferences defaults;
                editor.show_line_numbers = defaults.show_line_numbers;
                editor.line_number_width = defaults.line_number_width;
                editor.current_line_indicator = defaults.current_line_indicator;
                editor.show_indent_guides = defaults.show_indent_guides;
                editor.show_wrap_symbols = defaults.show_wrap_symbols;
            },
            "Margin and guide defaults restored");
    })));
    return page;
}

}  // namespace

// The order must match the numbers given inside the builders, 0 to 6. file_preference_pages
// carries on from 7, so inserting a page here means renumbering the ones after it in both lists.
std::vector<PreferencePage> editor_preference_pages() {
    std::vector<PreferencePage> pages;
    pages.push_back(general_page());
    pages.push_back(toolbar_page());
    pages.push_back(tab_bar_page());
    pages.push_back(editing_1_page());
    pages.push_back(editing_2_page());
    pages.push_back(dark_mode_page());
    pages.push_back(margins_page());
    return pages;
}

}  // namespace quillmark
