// Pages 18 to 23: Multi-Instance & Date, Delimiter, Performance, Cloud & Link, Search Engine, MISC.
#include <algorithm>
#include <array>
#include <charconv>
#include <tuple>

#include "preference_pages/page_builders.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

using namespace page_builders;

// ---- Multi-Instance & Date

PreferenceItem multi_instance_option(std::string label, MultiInstanceMode mode) {
    // The lambdas take mode by value because they live in the page list long after this call has
    // returned. A click sets the mode instead of toggling it, so clicking the marked option again
    // leaves it as it is.
    return option(
        std::move(label), [mode](const Settings& settings) { return settings.multi_instance.mode == mode; },
        [mode](PreferenceEngine& engine) {
            engine.change_group<MultiInstancePreferences>(
                &Settings::multi_instance, plain_steps, [mode](MultiInstancePreferences& group) { group.mode = mode; },
                "Multi-instance mode saved; it takes effect on the next launch");
        });
}

// One builder serves all the panel flags: the member pointer selects which flag is read for the
// mark and inverted on a click. The flag is read from the settings at the moment of the click, not
// when the page is built.
PreferenceItem panel_carryover_check(std::string label, bool PanelStatePreferences::*member) {
    return check(
        std::move(label), [member](const Settings& settings) { return settings.multi_instance.panel_state.*member; },
        [member](PreferenceEngine& engine) {
            engine.change_group<MultiInstancePreferences>(
                &Settings::multi_instance, plain_steps,
                [member](MultiInstancePreferences& group) { group.panel_state.*member = !(group.panel_state.*member); },
                "Panel carryover preference updated");
        });
}

// An empty field renders as no text on this page (the formatter itself calls an empty format an
// incomplete directive).
std::expected<std::string, std::string> render_date_format(const LocalTime& now, const std::string& format) {
    if (format.empty()) return std::unexpected(std::string(date_time_empty_result_text));
    return format_date_time_text(now, format);
}

// Uses the same renderer as save_date_time_formats, so the reason shown after "Invalid: " is the
// one that would stop a save.
std::string date_preview_text(PreferenceEngine& engine, const std::string& format) {
    const auto rendered = render_date_format(local_now(engine), format);
    return rendered ? "Preview: " + *rendered : "Invalid: " + rendered.error();
}

}  // namespace

// Yields two rows for each format: its label with the text field, then a live preview below. The
// caller picks the layout of the preview row, so the same rows fit more than one place.
std::vector<PreferenceRow> date_format_rows(RowLayout preview_layout) {
    std::vector<PreferenceRow> rows;
    // The array is a temporary that lives until the loop ends, and auto&& binds to its elements
    // without const. That is what lets label and name be moved out below.
    for (auto&& [label, draft, name] :
         std::array<std::tuple<std::string, std::string PreferenceDrafts::*, std::string>, 3>{{
             {"Short", &PreferenceDrafts::date_time_short_text, "date_time_short_text"},
             {"Long", &PreferenceDrafts::date_time_long_text, "date_time_long_text"},
             {"Custom", &PreferenceDrafts::date_time_custom_text, "date_time_custom_text"},
         }}) {
        PreferenceItem preview{.kind = PreferenceItemKind::live_text, .small = true};
        // Only the member pointer is captured. The draft is read through the engine each time the
        // preview is rendered, so it follows what is being typed.
        preview.live = [draft](PreferenceEngine& engine) { return date_preview_text(engine, engine.drafts().*draft); };
        rows.push_back(row({note(std::move(label)), field(std::move(name), "strftime pattern", 350)}));
        rows.push_back({preview_layout, {std::move(preview)}});
    }
    return rows;
}

// Checks all three formats before storing any of them, so a bad one leaves the settings untouched.
// The first invalid format is named on the page's message line and ends the save. All three are
// tried with the same moment in time.
void save_date_time_formats(PreferenceEngine& engine) {
    PreferenceDrafts& drafts = engine.drafts();
    const LocalTime now = local_now(engine);
    const std::array<std::pair<std::string_view, const std::string*>, 3> formats{{
        {"Short", &drafts.date_time_short_text},
        {"Long", &drafts.date_time_long_text},
        {"Custom", &drafts.date_time_custom_text},
    }};
    for (const auto& [name, text] : formats) {
        const auto rendered = render_date_format(now, *text);
        // An empty field counts as invalid here, so all three formats need a text before any of
        // them can be saved.
        if (!rendered) {
            drafts.date_time_message = std::string(name) + " format is invalid: " + rendered.error() + ".";
            return drafts_changed(engine);
        }
    }
    // Stored as typed: a leading blank is part of the format.
    const ChangeResult result = engine.run(
        plain_steps,
        [&drafts](Settings& settings) {
            settings.date_time.short_format = drafts.date_time_short_text;
            settings.date_time.long_format = drafts.date_time_long_text;
            settings.date_time.custom_format = drafts.date_time_custom_text;
            return true;
        },
        "Date/time insertion formats saved", &drafts.date_time_message);
    // The result decides the message: run has already put the reason for a write that did not
    // succeed into the same draft, so that text must not be replaced by a success line.
    report_saved(engine, result, drafts.date_time_message, "Date/time formats saved.");
}

namespace {

// Replaces only the drafts. The settings keep the old formats until Apply runs
// save_date_time_formats on the new texts.
void reset_date_time_drafts(PreferenceEngine& engine) {
    PreferenceDrafts& drafts = engine.drafts();
    fill_default_date_time_drafts(drafts);
    drafts.date_time_message = "Default formats loaded; choose Apply to save them.";
    drafts_changed(engine);
}

PreferencePage multi_instance_date_page() {
    // The index and the title must agree with the entry at the same position in page_titles.
    PreferencePage page{18, "Multi-Instance & Date", {}};
    auto modes = column(
        {multi_instance_option("Default (mono-instance)", MultiInstanceMode::mono_instance),
         multi_instance_option("Always in multi-instance mode", MultiInstanceMode::always_multi_instance),
         multi_instance_option("Open session in a new instance (and save session automatically on exit)",
                               MultiInstanceMode::session_in_new_instance),
         note("Launch-mode changes take effect after restarting Quillmark. File launches in mono-instance mode are "
              "routed to the existing window.",
              true)});
    page.groups.push_back(group("Multi-instance settings", std::move(modes)));

    auto formats = column(
        {note("Formats take strftime-style directives such as %Y, %m, %d, %H, %M, %S and %:z."),
         member_check("Reverse short and long commands in the Insert Date/Time menu", &Settings::date_time,
                      &DateTimePreferences::reverse_default_order, plain_steps, "Date/time menu order updated")});
    for (auto& line : date_format_rows(RowLayout::centred)) formats.push_back(std::move(line));
    // The same drafts in a bar of the main window, beside the document the formats are for.
    PreferenceItem in_main_window = button("Edit in the main window\u2026", [](PreferenceEngine& engine) {
        // The button is offered only when this port exists, but the click tests it again, since
        // find_control can return the item without asking is_offered.
        if (engine.ports().open_date_time_panel) engine.ports().open_date_time_panel();
    });
    in_main_window.offered = [](const PreferencePorts& ports) { return static_cast<bool>(ports.open_date_time_panel); };
    formats.push_back(row({button("Apply", save_date_time_formats), button("Reset defaults", reset_date_time_drafts),
                           std::move(in_main_window)}));
    // The name must be one that find_draft knows. It leads to the same string that
    // save_date_time_formats and reset_date_time_drafts write.
    formats.push_back({RowLayout::start, {message("date_time_message")}});
    page.groups.push_back(group("Customize insert Date Time", std::move(formats)));

    using P = PanelStatePreferences;
    page.groups.push_back(group(
        "Panel state in additional instances",
        {{RowLayout::start, {note("Carry the open/closed state of supported panels into newly launched windows:")}},
         row({panel_carryover_check("Document List", &P::document_list),
              panel_carryover_check("Folder as Workspace", &P::folder_as_workspace),
              panel_carryover_check("Project Panels", &P::project_panels)}),
         row({panel_carryover_check("Document Map", &P::document_map),
              panel_carryover_check("Function List", &P::function_list)})}));
    return page;
}

// ---- Delimiter

void save_delimiter_preferences(PreferenceEngine& engine) {
    // Parses the Open text and then the Close text, and leaves at the first error with the reason
    // on the message line. Nothing is stored until both are valid.
    PreferenceDrafts& drafts = engine.drafts();
    const auto open = parse_delimiter_char(drafts.delimiter_open_text, "Open");
    if (!open) {
        drafts.delimiter_message = open.error();
        return drafts_changed(engine);
    }
    const auto close = parse_delimiter_char(drafts.delimiter_close_text, "Close");
    if (!close) {
        drafts.delimiter_message = close.error();
        return drafts_changed(engine);
    }
    // Starts from a copy of the stored group so that allow_multiline, which has a control of its
    // own and no draft, keeps its value.
    DelimiterPreferences stored = engine.settings().delimiter;
    // With the default option chosen, an empty text is stored even if the field still holds
    // characters.
    stored.additional_word_characters = drafts.delimiter_custom_chars ? drafts.delimiter_chars_text : std::string();
    stored.open = *open;
    stored.close = *close;
    normalize_delimiter_preferences(stored);
    // The field is given the normalized characters, so it shows what is stored and not what was
    // typed. This happens before the write and so holds for a failed one too.
    drafts.delimiter_chars_text = stored.additional_word_characters;
    const ChangeResult result = engine.run(
        plain_steps,
        [&stored](Settings& settings) {
            settings.delimiter = stored;
            return true;
        },
        "Delimiter selection preferences saved", &drafts.delimiter_message);
    report_saved(engine, result, drafts.delimiter_message, "Delimiter preferences saved.");
}

// Builds one of the two options that choose between the default word characters and the user's
// own. The default can be saved at once because it needs no further input, while the custom option
// has to wait for its text.
PreferenceItem word_character_option(std::string label, bool custom) {
    PreferenceItem item = option(std::move(label), {}, [custom](PreferenceEngine& engine) {
        engine.drafts().delimiter_custom_chars = custom;
        // Choosing the custom option only changes the draft flag. The settings follow when Apply
        // is pressed after the characters have been entered.
        if (custom) return drafts_changed(engine);
        engine.drafts().delimiter_chars_text.clear();
        // This is the page's full save, so the Open and Close drafts are checked and stored along
        // with the cleared characters.
        save_delimiter_preferences(engine);
    });
    // The settings have no field for this choice, so the mark has to come from the draft flag. For
    // the same reason the option above is built with an empty marked function.
    item.draft_marked = [custom](const Settings&, const PreferenceDrafts& drafts) {
        return drafts.delimiter_custom_chars == custom;
    };
    return item;
}

PreferencePage delimiter_page() {
    PreferencePage page{19, "Delimiter", {}};
    page.groups.push_back(group(
        "Word character list",
        column({word_character_option("Use default word character list as it is", false),
                word_character_option("Add your characters as part of word", true),
                note("(don't choose it unless you know what you're doing)", true),
                field("delimiter_chars_text", "Additional word characters", 420),
                note("Double-clicking joins letters, numbers, underscore, and the characters entered above.", true)})));
    page.groups.push_back(
        group("Delimiter selection settings (Primary/Ctrl + mouse double-click)",
              {row({note("Open"), field("delimiter_open_text", "(", 60), note("bla bla bla bla"),
                    field("delimiter_close_text", ")", 60), note("Close")}),
               row({member_check("Allow on several lines", &Settings::delimiter, &DelimiterPreferences::allow_multiline,
                                 plain_steps, "Multiline delimiter selection toggled"),
                    button("Apply", save_delimiter_preferences), message("delimiter_message")})}));
    return page;
}

// ---- Performance

constexpr std::uint16_t min_large_file_mib = 1;
constexpr std::uint16_t max_large_file_mib = 2046;
// With rehighlights set, run applies smart highlighting again after the write, so open documents
// follow a new threshold or a changed check without being edited.
constexpr ChangeSteps performance_steps{.trigger = true, .rehighlights = true};

// An optional "+" and decimal digits up to 65535; nothing else.
std::optional<std::uint16_t> parse_size_field(std::string_view text) {
    // A single plus is accepted: "+200" gives 200. In "++200" the second plus remains and fails
    // the digit test.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone are not enough, because the value must fit 16 bits: "70000" passes the test
    // above but is out of range for from_chars and yields nullopt.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Reports two kinds of mistake. Text that is no 16-bit number, such as "abc" or "70000", asks for
// a whole number, while a number outside the limits, such as "3000", is answered with the
// permitted range. Neither changes the settings.
void save_large_file_threshold(PreferenceEngine& engine) {
    PreferenceDrafts& drafts = engine.drafts();
    // Surrounding white space is removed first, because parse_size_field accepts nothing but the
    // plus and digits.
    const auto size = parse_size_field(trim_unicode(drafts.large_file_size_text));
    if (!size) {
        drafts.large_file_size_feedback = "Enter a whole number from " + std::to_string(min_large_file_mib) + " to " +
                                          std::to_string(max_large_file_mib) + ".";
        return drafts_changed(engine);
    }
    if (*size < min_large_file_mib || *size > max_large_file_mib) {
        drafts.large_file_size_feedback = "Large-file size must be " + std::to_string(min_large_file_mib) + "\u2013" +
                                          std::to_string(max_large_file_mib) + " MiB.";
        return drafts_changed(engine);
    }
    // Rewrites the field in plain form, so "+0200" becomes "200".
    drafts.large_file_size_text = std::to_string(*size);
    const ChangeResult result = engine.run(
        performance_steps,
        [size](Settings& settings) {
            settings.performance.large_file_size_mib = *size;
            return true;
        },
        "Large-file threshold saved", &drafts.large_file_size_feedback);
    report_saved(engine, result, drafts.large_file_size_feedback,
                 "Large-file threshold saved at " + std::to_string(*size) + " MiB.");
}

// All checks on this page share one set of steps and one status text, so a new restriction needs
// just a label and a member.
PreferenceItem performance_check(std::string label, bool PerformancePreferences::*member) {
    return member_check(std::move(label), &Settings::performance, member, performance_steps,
                        "Large-file performance preference updated");
}

PreferencePage performance_page() {
    PreferencePage page{20, "Performance", {}};
    using P = PerformancePreferences;
    auto rows = column(
        {performance_check("Enable Large File Restriction (no syntax highlighting)", &P::large_file_restriction)});
    // The limits in the note come from the same constants that save_large_file_threshold tests, so
    // the text and the check cannot drift apart.
    rows.push_back(
        row({note("Define Large File Size:"), field("large_file_size_text", "200", 90),
             note("MiB  (" + std::to_string(min_large_file_mib) + "\u2013" + std::to_string(max_large_file_mib) + ")"),
             button("Apply", save_large_file_threshold)}));
    // Appended after the size row so that the page reads in order: the main switch, the size it
    // depends on, then the single restrictions.
    for (auto& line : column(
             {performance_check("Deactivate Word Wrap globally", &P::deactivate_word_wrap),
              performance_check("Allow Auto-Completion", &P::allow_auto_completion),
              performance_check("Allow Smart Highlighting", &P::allow_smart_highlighting),
              performance_check("Allow Brace Match", &P::allow_brace_match),
              performance_check("Allow URL Clickable Link", &P::allow_clickable_links),
              message("large_file_size_feedback"), note("Restrictions are evaluated from UTF-8 document bytes.", true),
              note("Reopen an already loaded large file to change its syntax-highlighting policy.", true)})) {
        rows.push_back(std::move(line));
    }
    page.groups.push_back(group("Large File Restriction", std::move(rows)));
    return page;
}

// ---- Cloud & Link

constexpr ChangeSteps link_steps{.compares = true, .trigger = true, .refocus = true, .pushes_links = true};

std::string profile_line(const ProfileState& profile) {
    // This starting value already fits local_profile, so that case has nothing to assign.
    std::string_view source = "local";
    switch (profile.source) {
        case SettingsSource::local_profile:
            break;
        case SettingsSource::custom_profile:
            source = "custom";
            break;
        case SettingsSource::read_only_fallback:
            source = "custom unavailable; read-only fallback";
            break;
        case SettingsSource::launch_override:
            source = "launch override";
            break;
    }
    return "\u25CF " + std::string(source) + " profile \u2014 " + display_path(profile.custom_root);
}

// Refuses while a launch override is in force or a switch runs; otherwise marks the switch as
// running and starts its thread. A thread that cannot be started ends the switch at once.
void start_profile_switch(PreferenceEngine& engine, bool custom) {
    const PreferencePorts& ports = engine.ports();
    ProfileState* profile = ports.profile;
    // Returns without a status because offers_profile_switches tests the same two conditions and
    // keeps the buttons from being offered.
    if (!profile || !ports.start_profile_switch) return;
    // A missing local folder is how a launch override shows itself here. Without that folder the
    // request below could not be filled, so this test also guards the dereference.
    if (!profile->local_folder) {
        set_status(engine, "Persistent profile redirection is unavailable during a launch override");
        return;
    }
    std::filesystem::path chosen;
    if (custom) {
        if (!ports.pick_folder) return;
        auto picked = ports.pick_folder("Select a synchronized profile directory", std::nullopt);
        if (!picked) return;  // cancelled: nothing to report
        chosen = std::move(*picked);
    }
    // Tested after the folder dialog and not before it, so a switch that began while the dialog
    // was open stops this one too.
    if (profile->change_in_progress) {
        set_status(engine, "A profile change is already in progress");
        return;
    }
    // Set before the switch is started, so a result that arrives quickly finds the flag set and
    // finish_profile_switch can clear it.
    profile->change_in_progress = true;
    set_status(engine, custom ? "Validating the selected custom profile\u2026" : "Validating the local profile\u2026");
    // The request owns everything it carries: a copy of the folder, the chosen path and a clone of
    // the settings. The switch can then work on them while the user goes on changing the live
    // settings. For a return to the local profile, chosen stays an empty path.
    ProfileSwitchRequest request{custom, *profile->local_folder, std::move(chosen), clone_settings(engine.settings())};
    // An error text means that the switch never began. The flag is released here because no result
    // will follow, and leaving it set would block all later attempts.
    if (auto error = ports.start_profile_switch(std::move(request))) {
        profile->change_in_progress = false;
        set_status(engine,
                   std::string(custom ? "Custom profile was not enabled: " : "Profile redirection was not disabled: ") +
                       "could not start the profile check: " + *error);
    }
}

// Both the profile state and the port are needed. The status line and the two buttons share this
// test, so they appear or disappear together.
bool offers_profile_switches(const PreferencePorts& ports) {
    return ports.profile != nullptr && static_cast<bool>(ports.start_profile_switch);
}

// Sends a change of the link group through the engine with the steps that compare first and push
// the options to the views.
void change_links(PreferenceEngine& engine, const std::function<void(UrlPreferences&)>& change, std::string status) {
    engine.change_group<UrlPreferences>(
        &Settings::url, link_steps,
        [&change](UrlPreferences& url) {
            change(url);
            // Runs after the change, so schemes written by the change itself are normalized as
            // well. A click that touches only another field passes the stored schemes through the
            // same rule.
            url.custom_schemes = normalize_custom_link_schemes(url.custom_schemes);
        },
        std::move(status));
}

// An option for one way of showing links; exactly one indicator value is stored, so choosing one
// unmarks the others. The click keeps its own status and passes on a copy, because the option can
// be clicked more than once.
PreferenceItem link_indicator_option(std::string label, LinkIndicator indicator, std::string status) {
    return option(
        std::move(label), [indicator](const Settings& settings) { return settings.url.indicator == indicator; },
        [indicator, status = std::move(status)](PreferenceEngine& engine) {
            change_links(
                engine, [indicator](UrlPreferences& url) { url.indicator = indicator; }, status);
        });
}

// Pieces between commas, semicolons and Unicode white space; empty pieces are skipped.
std::vector<std::string> split_list(std::string_view text) {
    // For "jira, obsidian;vscode" the result is "jira", "obsidian" and "vscode". The blank after
    // the comma ends an empty piece, which is dropped.
    std::vector<std::string> pieces;
    std::string piece;
    for (std::size_t at = 0; at < text.size();) {
        // Reads whole characters and not bytes, so white space that takes several bytes is
        // recognised and no other character is cut in two. Malformed input is not taken for white
        // space and stays in its piece, where normalize_link_scheme gets to judge it.
        const Utf8Scalar c = decode_utf8_at(text, at);
        if (c.value == ',' || c.value == ';' || (c.well_formed && is_unicode_white_space(c.value))) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string is valid but its content is unspecified, so it has to be cleared
            // before the next piece is collected.
            piece.clear();
        } else {
            piece.append(text.substr(at, c.length));
        }
        at += c.length;
    }
    // The last piece has no separator after it and would be lost without this line.
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

}  // namespace

// Checks every scheme in the draft before the settings are touched, so one invalid piece rejects
// the whole list and is quoted in the message. An empty field gives an empty list, which removes
// all custom schemes.
void save_custom_link_schemes(PreferenceEngine& engine) {
    PreferenceDrafts& drafts = engine.drafts();
    std::vector<std::string> schemes;
    for (const std::string& piece : split_list(drafts.link_schemes_text)) {
        auto scheme = normalize_link_scheme(piece);
        if (!scheme) {
            drafts.link_schemes_message =
                "Invalid scheme '" + piece + "'. Start with a letter and use only letters, digits, +, -, or .";
            return drafts_changed(engine);
        }
        schemes.push_back(std::move(*scheme));
    }
    const ChangeResult result = engine.run(
        link_steps,
        [&schemes](Settings& settings) {
            const UrlPreferences before = settings.url;
            // Each piece is already normalized on its own; this call applies the rules for the
            // list as a whole.
            settings.url.custom_schemes = normalize_custom_link_schemes(schemes);
            // Compares the entire group and reports the result to run. As link_steps.compares is
            // set, saving the same list again causes no write.
            return !(settings.url == before);
        },
        "Custom clickable-link schemes saved", &drafts.link_schemes_message);
    // An unchanged list counts as a success on the message line. After a refused or failed write
    // the message already holds the reason from run and is left alone.
    if (result == ChangeResult::saved || result == ChangeResult::unchanged) {
        // The count is read back from the settings and not from the pieces, so it tells how many
        // schemes are in the stored list.
        const std::size_t count = engine.settings().url.custom_schemes.size();
        drafts.link_schemes_message =
            "Saved " + std::to_string(count) + " custom scheme" + (count == 1 ? "" : "s") + ".";
    }
    drafts_changed(engine);
}

namespace {

PreferencePage cloud_link_page() {
    PreferencePage page{21, "Cloud & Link", {}};
    PreferenceItem line{.kind = PreferenceItemKind::live_text};
    // Evaluated at each rendering, so the line follows the profile state without the page being
    // rebuilt. The empty text covers a call made without a profile.
    line.live = [](PreferenceEngine& engine) {
        return engine.ports().profile ? profile_line(*engine.ports().profile) : std::string();
    };
    line.offered = offers_profile_switches;
    PreferenceItem select_custom =
        button("Select custom profile\u2026", [](PreferenceEngine& engine) { start_profile_switch(engine, true); });
    select_custom.offered = offers_profile_switches;
    PreferenceItem use_local =
        button("Use local profile", [](PreferenceEngine& engine) { start_profile_switch(engine, false); });
    use_local.offered = offers_profile_switches;
    auto cloud =
        column({std::move(line),
                note("A custom profile becomes active after restart. Offline fallback settings are read-only.", true)});
    cloud.push_back(row({std::move(select_custom), std::move(use_local)}));
    page.groups.push_back(group("Settings on cloud", std::move(cloud)));
    // This option works as a switch: clicking it while it is marked turns detection off. The three
    // indicator options in the same row set a value instead.
    PreferenceItem enable = option(
        "Enable", [](const Settings& settings) { return settings.url.enabled; },
        [](PreferenceEngine& engine) {
            change_links(
                engine, [](UrlPreferences& url) { url.enabled = !url.enabled; }, "Clickable-link detection toggled");
        });
    page.groups.push_back(
        group("Clickable Link Settings",
              {row({std::move(enable),
                    link_indicator_option("Underline", LinkIndicator::underline, "Clickable links use an underline"),
                    link_indicator_option("No underline", LinkIndicator::background,
                                          "Clickable links use a background highlight"),
                    link_indicator_option("Enable fullbox mode", LinkIndicator::underline_and_background,
                                          "Clickable links use an underline and background highlight")})}));
    PreferenceItem in_main_window = button("Edit in the main window\u2026", [](PreferenceEngine& engine) {
        if (engine.ports().open_link_schemes_panel) engine.ports().open_link_schemes_panel();
    });
    // The button is left out where the port is missing. The field and Apply in the row above work
    // without it.
    in_main_window.offered = [](const PreferencePorts& ports) {
        return static_cast<bool>(ports.open_link_schemes_panel);
    };
    page.groups.push_back(group("URI customized schemes",
                                {row({field("link_schemes_text", "jira, obsidian, vscode"),
                                      button("Apply", save_custom_link_schemes), message("link_schemes_message")}),
                                 row({std::move(in_main_window)})}));
    return page;
}

// ---- Search Engine

constexpr std::array<SearchEnginePreset, 4> presets{{
    {"DuckDuckGo", "https://duckduckgo.com/?q={query}"},
    {"Google", "https://www.google.com/search?q={query}"},
    {"Yahoo!", "https://search.yahoo.com/search?p={query}"},
    {"Stack Overflow", "https://stackoverflow.com/search?q={query}"},
}};

}  // namespace

// Validates the text first and keeps the old template when it is rejected, with the reason on the
// message line. Both Apply and the preset options end up here, so a preset passes the same checks
// as a typed template.
void save_search_url_template(PreferenceEngine& engine) {
    PreferenceDrafts& drafts = engine.drafts();
    if (auto error = validate_search_url_template(drafts.search_engine_text)) {
        drafts.search_engine_message = std::move(*error);
        return drafts_changed(engine);
    }
    // Trimmed because is_search_engine_preset compares exactly: a preset's address with a stray
    // blank would otherwise count as a custom engine. The draft itself keeps the blanks.
    const std::string trimmed(trim_unicode(drafts.search_engine_text));
    const ChangeResult result = engine.run(
        plain_steps,
        [&trimmed](Settings& settings) {
            settings.selection_actions.search_url_template = trimmed;
            return true;
        },
        "On Selection search engine saved", &drafts.search_engine_message);
    report_saved(engine, result, drafts.search_engine_message, "Search engine template saved.");
}

namespace {

// The lambdas hold preset by reference, so it must be an element of the static presets array. A
// temporary or a local copy would be gone by the time the option is clicked.
PreferenceItem search_engine_option(const SearchEnginePreset& preset) {
    PreferenceItem item = option(std::string(preset.label), {}, [&preset](PreferenceEngine& engine) {
        engine.drafts().search_engine_custom = false;
        // Writing the template into the draft first lets the normal save pick it up, and the text
        // field shows the same address.
        engine.drafts().search_engine_text = preset.url_template;
        save_search_url_template(engine);
    });
    item.draft_marked = [&preset](const Settings& settings, const PreferenceDrafts& drafts) {
        // Both conditions are needed. After a click on the custom option the stored template can
        // still be a preset's, and without the flag two options would be marked at once.
        return !drafts.search_engine_custom && settings.selection_actions.search_url_template == preset.url_template;
    };
    return item;
}

PreferencePage search_engine_page() {
    PreferencePage page{22, "Search Engine", {}};
    std::vector<PreferenceRow> rows;
    PreferenceRow preset_row;
    // Iterates by reference so that each option refers to the array element itself, as
    // search_engine_option requires.
    for (const SearchEnginePreset& preset : presets) preset_row.items.push_back(search_engine_option(preset));
    rows.push_back(std::move(preset_row));
    // Only marks the option. The text field keeps the template it had, which serves as a starting
    // point, and nothing is stored until Apply.
    PreferenceItem custom = option("Set your search engine here:", {}, [](PreferenceEngine& engine) {
        engine.drafts().search_engine_custom = true;
        drafts_changed(engine);
    });
    custom.draft_marked = [](const Settings&, const PreferenceDrafts& drafts) { return drafts.search_engine_custom; };
    // The field and its button go below the option: on one row with it they are wider than the page.
    rows.push_back(row({std::move(custom)}));
    rows.push_back(row({field("search_engine_text", "https://example.com/search?q={query}"),
                        button("Apply", save_search_url_template)}));
    // The example is the first preset's template, so reordering the presets also changes this
    // note.
    for (auto& line :
         column({note("Example: " + std::string(presets[0].url_template), true), message("search_engine_message")})) {
        rows.push_back(std::move(line));
    }
    page.groups.push_back(group("Search Engine (for command \u201CSearch on Internet\u201D)", std::move(rows)));
    return page;
}

// ---- MISC.

constexpr ChangeSteps misc_steps{.trigger = true};

PreferenceItem misc_toggle(std::string label, bool MiscPreferences::*member, std::string status) {
    return member_check(std::move(label), &Settings::misc, member, misc_steps, std::move(status));
}

// The options built here differ only in the value they store, and they all write the same member,
// so choosing one replaces the other.
PreferenceItem file_status_option(std::string label, FileStatusDetection value) {
    return member_option(std::move(label), &Settings::misc, &MiscPreferences::file_status_detection, value, misc_steps,
                         "File status auto-detection preference updated");
}

PreferencePage misc_page() {
    PreferencePage page{23, "MISC.", {}};
    using M = MiscPreferences;
    auto detection = std::vector<PreferenceRow>{
        row({file_status_option("Disable", FileStatusDetection::disabled),
             file_status_option("Enable for current file", FileStatusDetection::current_file),
             file_status_option("Enable for all open files", FileStatusDetection::all_open_files)})};
    // Appended to the row of detection options so that the switches stand below the choice they
    // refine, in the same group.
    for (auto& line :
         column({misc_toggle("Update silently", &M::update_silently, "Silent external-file updates preference updated"),
                 misc_toggle("Scroll to the last line after update", &M::scroll_to_last_line_after_update,
                             "External-update scrolling preference updated"),
                 misc_toggle("Keep reloads in undo history", &M::preserve_reload_history,
                             "Reload history preference updated"),
                 note("Silent updates never overwrite a document that has unsaved editor changes. Monitoring reloads "
                      "always reset volatile history.",
                      true)})) {
        detection.push_back(std::move(line));
    }
    page.groups.push_back(group("File Status Auto-Detection", std::move(detection)));
    page.groups.push_back(
        group("Document Switcher (Ctrl+TAB)",
              column({misc_toggle("Enable", &M::document_switcher_enabled, "Document Switcher preference updated"),
                      misc_toggle("Enable MRU behaviour", &M::document_switcher_mru,
                                  "Document Switcher ordering preference updated")})));
    page.groups.push_back(group("Document Peeker", column({misc_toggle("Peek on tab", &M::peek_on_tab,
                                                                       "Tab document peeking preference updated"),
                                                           misc_toggle("Peek on document map", &M::peek_on_document_map,
                                                                       "Document Map peeking preference updated")})));
    page.groups.push_back(group(
        "Application",
        column({misc_toggle("Show only filename in title bar", &M::filename_only_title_bar,
                            "Title-bar display preference updated"),
                misc_toggle("Enable Save All confirm dialog", &M::confirm_save_all,
                            "Save All confirmation preference updated"),
                misc_toggle("Minimize to system tray", &M::minimize_to_tray, "Minimize-to-tray preference updated"),
                misc_toggle("Close to system tray", &M::close_to_tray, "Close-to-tray preference updated"),
                note("Explicit Exit always runs unsaved-document protection and ignores close-to-tray.", true)})));
    return page;
}

// Limits alpha to the permitted range, stores the group and returns the packed form of what was
// stored. Callers should go on with the returned value, because alpha may differ from the one they
// passed in.
std::uint32_t store_search_transparency(PreferenceEngine& engine, SearchTransparencyPreferences transparency) {
    transparency.alpha = std::clamp(transparency.alpha, min_search_alpha, max_search_alpha);
    (void)engine.store_quietly([&transparency](Settings& settings) { settings.search_transparency = transparency; });
    return pack_search_transparency(transparency);
}

}  // namespace

// Builds the pages in index order, 18 to 23. build_pages appends them last and keeps this order.
std::vector<PreferencePage> system_preference_pages() {
    std::vector<PreferencePage> pages;
    pages.push_back(multi_instance_date_page());
    pages.push_back(delimiter_page());
    pages.push_back(performance_page());
    pages.push_back(cloud_link_page());
    pages.push_back(search_engine_page());
    pages.push_back(misc_page());
    return pages;
}

// The view refers to a constant array with static storage, so it stays valid for the whole run.
std::span<const SearchEnginePreset> search_engine_presets() { return presets; }

// An exact, case-sensitive comparison: a single differing character makes a template a custom one.
bool is_search_engine_preset(std::string_view url_template) {
    return std::any_of(presets.begin(), presets.end(), [url_template](const SearchEnginePreset& preset) {
        return preset.url_template == url_template;
    });
}

// Puts the three values into one number: the enabled flag in bits 0 to 7, the mode in bits 8 to 15
// and alpha in bits 16 to 23. Enabled, a mode with value 1 and alpha 200 give 1 + 256 + 200 *
// 65536 = 13107457, or 0xC80101.
std::uint32_t pack_search_transparency(const SearchTransparencyPreferences& transparency) {
    return std::uint32_t{transparency.enabled} | (std::uint32_t{static_cast<std::uint8_t>(transparency.mode)} << 8) |
           (std::uint32_t{transparency.alpha} << 16);
}

// Reads the layout written by pack_search_transparency, so both must change together. 0xC80101
// gives enabled, always and alpha 200. Any nonzero flag byte counts as enabled and any nonzero
// mode byte as always, so each input yields a usable mode. Bits 24 to 31 are ignored.
SearchTransparencyPreferences unpack_search_transparency(std::uint32_t packed) {
    SearchTransparencyPreferences transparency;
    transparency.enabled = (packed & 0xFF) != 0;
    transparency.mode =
        ((packed >> 8) & 0xFF) == 0 ? SearchTransparencyMode::on_losing_focus : SearchTransparencyMode::always;
    transparency.alpha = static_cast<std::uint8_t>((packed >> 16) & 0xFF);
    return transparency;
}

// Starts from the caller's packed value and not from the settings. The mode and alpha in it are
// stored along with the flipped flag, so the caller has to pass the current value and keep the one
// returned.
std::uint32_t toggle_search_transparency(PreferenceEngine& engine, std::uint32_t packed) {
    SearchTransparencyPreferences transparency = unpack_search_transparency(packed);
    transparency.enabled = !transparency.enabled;
    return store_search_transparency(engine, transparency);
}

// Replaces only the mode and keeps the flag, so the mode can be chosen while transparency is
// switched off.
std::uint32_t set_search_transparency_mode(PreferenceEngine& engine, std::uint32_t packed,
                                           SearchTransparencyMode mode) {
    SearchTransparencyPreferences transparency = unpack_search_transparency(packed);
    transparency.mode = mode;
    return store_search_transparency(engine, transparency);
}

}  // namespace quillmark
