// qm-inspect style hex TEXT: the colour as "#RRGGBB", or "none".
// qm-inspect style load --settings-dir DIR LANGUAGE CATEGORY: the Style Configurator's fields for
// that pair (serialised names, e.g. python keywords) as one JSON line.
// qm-inspect style apply --settings-dir DIR LANGUAGE CATEGORY [--foreground T] [--background T]
// [--bold] [--italic] [--underline] [--font-family T] [--font-size T]: the fields as loaded, with
// exactly the given toggles on (a valued option with its text), then Apply.
// qm-inspect style reset --settings-dir DIR LANGUAGE CATEGORY: Reset style.
// apply and reset print {"ok","message","status","saved"}: the operation's result, the message
// line, the status text and whether settings.json was written.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "inspect.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/settings/profile_resolution.hpp"
#include "quillmark/styles/style_editor.hpp"

namespace quillmark::inspect {

namespace {

// Drives the style editor's load, apply and reset operations from the command line and prints each
// result as one JSON line. Those three share one opening step, which parses the arguments, selects
// a profile from the given settings directory and fills the editor fields from the stored entry.
// Loading prints these fields; apply and reset work on the same session through ports that save
// the settings and catch the status text. The ports refer to the session and to local variables,
// so they must not outlive the call. The hex subcommand needs no profile and only parses and
// formats a colour.
void print_line(const nlohmann::ordered_json& line) {
    std::puts(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

std::optional<SyntaxCategory> category_from_name(std::string_view name) {
    // The index in the name table is cast straight to the enum, so both must keep the same order:
    // a name found at index 3 becomes the category with value 3. The comparison is exact,
    // including case, and an unknown name gives nullopt.
    for (std::size_t i = 0; i < syntax_category_names.size(); ++i)
        if (syntax_category_names[i] == name) return static_cast<SyntaxCategory>(i);
    return std::nullopt;
}

int run_hex(std::span<const std::string> arguments) {
    if (arguments.size() != 1) {
        std::fputs("usage: qm-inspect style hex TEXT\n", stderr);
        return 2;
    }
    const auto color = parse_hex_color(arguments[0]);
    // Text that is not a colour prints "none" and still exits with 0. The formatted temporary
    // string lives until the end of this full expression, so its c_str() stays valid during puts.
    std::puts(color ? format_hex_color(*color).c_str() : "none");
    return 0;
}

// The settings and the selection of one style subcommand, loaded as the editor starts.
struct StyleSession {
    ProfileState profile;
    Settings settings;
    std::optional<std::filesystem::path> path;
    StyleEditorFields fields;
    OptionArguments options;
};

// Each failure path prints its reason before it returns nullopt, so callers only have to exit with
// 2. The caller passes the option names it accepts, which is how load and reset differ from apply.
std::optional<StyleSession> open_session(std::span<const std::string> arguments, std::string_view usage,
                                         std::initializer_list<std::string_view> valued,
                                         std::initializer_list<std::string_view> flags) {
    auto parsed = parse_option_arguments(arguments, valued, flags);
    // The test for a failed parse comes first, because the later conditions dereference the
    // result. Exactly two positional arguments are needed, the language and then the category.
    if (!parsed || parsed->positional.size() != 2 || !parsed->options.contains("settings-dir")) {
        if (!parsed) std::fprintf(stderr, "qm-inspect: %s\n", parsed.error().c_str());
        std::fprintf(stderr, "usage: qm-inspect %s\n", std::string(usage).c_str());
        return std::nullopt;
    }
    const auto language = language_from_serialised_name(parsed->positional[0]);
    const auto category = category_from_name(parsed->positional[1]);
    // Plain text is a known language but is refused here together with the unknown names.
    if (!language || *language == LanguageId::plain_text || !category) {
        std::fprintf(stderr, "qm-inspect: unknown language or category %s %s\n", parsed->positional[0].c_str(),
                     parsed->positional[1].c_str());
        return std::nullopt;
    }
    ProfileStartInputs inputs;
    // The result of find can be dereferenced without a check because the option's presence was
    // tested above.
    inputs.settings_dir = parsed->options.find("settings-dir")->second;
    inputs.folders = profile_folders();
    inputs.now = system_clock().wall_now();
    ProfileSelection selection = select_profile_at_start(inputs);
    // Designated initialisers are evaluated in the order written, so the profile state is taken
    // from the selection before its settings are moved out. The parsed arguments can be moved last
    // because language and category were already read from them.
    StyleSession session{.profile = profile_state_from(selection),
                         .settings = std::move(selection.profile.settings),
                         .path = selection.profile.settings_path,
                         .fields = {.language = *language, .category = *category},
                         .options = std::move(*parsed)};
    // Up to here the fields hold just the language and category; this call uses them to fill in
    // the rest from the session's own settings.
    load_style_editor_entry(session.settings, session.fields);
    return session;
}

int run_load(std::span<const std::string> arguments) {
    auto session = open_session(arguments, "style load --settings-dir DIR LANGUAGE CATEGORY", {"settings-dir"}, {});
    if (!session) return 2;
    const StyleEditorFields& fields = session->fields;
    nlohmann::ordered_json line;
    line["foreground_on"] = fields.foreground_on;
    line["foreground"] = fields.foreground;
    line["background_on"] = fields.background_on;
    line["background"] = fields.background;
    line["bold"] = fields.bold;
    line["italic"] = fields.italic;
    line["underline"] = fields.underline;
    line["font_family_on"] = fields.font_family_on;
    line["font_family"] = fields.font_family;
    line["font_size_on"] = fields.font_size_on;
    line["font_size"] = fields.font_size;
    print_line(line);
    return 0;
}

int run_change(std::string_view mode, std::span<const std::string> arguments) {
    // Any mode other than "apply" takes the reset path, both for the accepted options and for the
    // operation.
    const bool applying = mode == "apply";
    auto session =
        applying ? open_session(arguments,
                                "style apply --settings-dir DIR LANGUAGE CATEGORY [--foreground T] [--background T] "
                                "[--bold] [--italic] [--underline] [--font-family T] [--font-size T]",
                                {"settings-dir", "foreground", "background", "font-family", "font-size"},
                                {"bold", "italic", "underline"})
                 : open_session(arguments, "style reset --settings-dir DIR LANGUAGE CATEGORY", {"settings-dir"}, {});
    if (!session) return 2;
    std::string status;
    bool written = false;
    StyleEditorPorts ports;
    ports.persist = [&](const Settings& record) {
        PersistOutcome outcome = persist_settings_outcome(session->profile, record, session->path);
        // "saved" is reported as true only if the save succeeded and there was a settings path to
        // write to.
        written = outcome.saved() && session->path.has_value();
        return outcome;
    };
    // Each new status replaces the one before, so the printed line shows the last one set, or an
    // empty string if none was.
    ports.set_status = [&status](std::string text) { status = std::move(text); };
    StyleEditorFields& fields = session->fields;
    bool ok = false;
    if (applying) {
        const auto& options = session->options;
        // Sets a toggle by whether its option was given, whatever the loaded entry had. With
        // --foreground ABC, foreground_on becomes true and the text "ABC"; without --background,
        // background_on becomes false and the loaded text stays in place. The text is passed on as
        // typed, with no check here.
        const auto typed = [&](std::string_view name, bool& on, std::string& text) {
            const auto found = options.options.find(name);
            on = found != options.options.end();
            if (on) text = found->second;
        };
        typed("foreground", fields.foreground_on, fields.foreground);
        typed("background", fields.background_on, fields.background);
        typed("font-family", fields.font_family_on, fields.font_family);
        typed("font-size", fields.font_size_on, fields.font_size);
        // The three flags also overwrite the loaded values, so a style that was bold loses it
        // unless --bold is given again.
        fields.bold = options.flags.contains("bold");
        fields.italic = options.flags.contains("italic");
        fields.underline = options.flags.contains("underline");
        ok = apply_style_editor_entry(session->settings, fields, ports);
    } else {
        ok = reset_style_override(session->settings, fields, ports);
    }
    nlohmann::ordered_json line;
    line["ok"] = ok;
    line["message"] = fields.message;
    line["status"] = status;
    line["saved"] = written;
    print_line(line);
    // A refused apply or reset shows as "ok": false in the JSON; the exit status stays 0.
    return 0;
}

// The && chain registers from left to right and stops at the first call that returns false, so the
// later subcommands would then not be registered. The lambdas bind the mode, as a handler receives
// only the arguments.
const bool registered =
    register_subcommand("style hex", "TEXT", run_hex) &&
    register_subcommand("style load", "--settings-dir DIR LANGUAGE CATEGORY", run_load) &&
    register_subcommand("style apply",
                        "--settings-dir DIR LANGUAGE CATEGORY [--foreground T] [--background T] [--bold] "
                        "[--italic] [--underline] [--font-family T] [--font-size T]",
                        [](auto arguments) { return run_change("apply", arguments); }) &&
    register_subcommand("style reset", "--settings-dir DIR LANGUAGE CATEGORY",
                        [](auto arguments) { return run_change("reset", arguments); });

}  // namespace

}  // namespace quillmark::inspect
