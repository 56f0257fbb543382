// qm-inspect prefs labels|texts PAGE --settings-dir DIR [--draft NAME=VALUE]...: the controls'
// labels (or the value texts) of one Preferences page, one per line, in layout order.
// PAGE is a page index or a band of the main window: band:custom-pairs, band:date-time,
// band:link-schemes, band:search-engine.
// qm-inspect prefs click PAGE LABEL... --settings-dir DIR [--draft NAME=VALUE]... [--pick PATH |
// --pick-cancel]: runs each click through the page's handlers and prints, per click, one line
// {"status","message","saved"}: the status text afterwards, the page's message line and whether
// settings.json was written by this click. The profile is resolved as -settingsDir= resolves it.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "inspect.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/preference_pages/preference_bands.hpp"
#include "quillmark/preference_pages/preference_pages.hpp"
#include "quillmark/printing/print_template.hpp"
#include "quillmark/settings/profile_resolution.hpp"
#include "quillmark/ui/translations.hpp"

namespace quillmark::inspect {

namespace {

constexpr const char* usage =
    "usage: qm-inspect prefs labels|texts PAGE --settings-dir DIR [--draft NAME=VALUE]...\n"
    "       qm-inspect prefs click PAGE LABEL... --settings-dir DIR [--draft NAME=VALUE]... "
    "[--pick PATH | --pick-cancel]\n";

struct PrefsArguments {
    std::vector<std::string> positional;
    std::optional<std::string> settings_dir;
    std::vector<std::pair<std::string, std::string>> drafts;
    std::optional<std::filesystem::path> pick;
    bool pick_cancel = false;
};

// Walks the words once. An option that needs a value takes the next word whatever it looks like,
// so a value may itself begin with dashes. Checks that need the whole line come after the loop.
std::expected<PrefsArguments, std::string> parse(std::span<const std::string> arguments) {
    PrefsArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        const bool has_value = i + 1 < arguments.size();
        // A second --settings-dir, or one with nothing after it, fails this condition and falls
        // through to the bad option branch. --pick behaves the same way, while --draft may be
        // repeated.
        if (word == "--settings-dir" && has_value && !parsed.settings_dir) {
            parsed.settings_dir = arguments[++i];
        } else if (word == "--draft" && has_value) {
            const std::string& pair = arguments[++i];
            // The split is at the first equals sign, so a value may contain more of them: a=b=c
            // gives the name a and the value b=c, and a= gives an empty value.
            const auto equals = pair.find('=');
            if (equals == std::string::npos) return std::unexpected("bad draft " + pair + " (NAME=VALUE)");
            parsed.drafts.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        } else if (word == "--pick" && has_value && !parsed.pick) {
            parsed.pick = arguments[++i];
        } else if (word == "--pick-cancel") {
            parsed.pick_cancel = true;
        } else if (word.starts_with("--")) {
            return std::unexpected("bad option " + word);
        } else {
            parsed.positional.push_back(word);
        }
    }
    if (!parsed.settings_dir) return std::unexpected(std::string("missing --settings-dir"));
    if (parsed.pick && parsed.pick_cancel)
        return std::unexpected(std::string("--pick and --pick-cancel exclude each other"));
    return parsed;
}

// Shared by the three subcommands. It finds the page, loads the profile's settings and drafts, and
// builds a PreferenceEngine over them whose ports take the window's place; then it either lists
// items or performs clicks. Bad arguments return 2, a valid index without a page or a label
// without a control returns 1.
int run_prefs(std::string_view mode, std::span<const std::string> arguments) {
    auto parsed = parse(arguments);
    const bool clicking = mode == "click";
    // A click needs the page and at least one label, the other modes exactly the page. parsed is
    // tested first because the later operands dereference it.
    if (!parsed || parsed->positional.empty() || (clicking && parsed->positional.size() < 2) ||
        (!clicking && parsed->positional.size() != 1)) {
        if (!parsed) std::fprintf(stderr, "qm-inspect: %s\n", parsed.error().c_str());
        std::fputs(usage, stderr);
        return 2;
    }
    // A band of the main window ("band:custom-pairs", "band:date-time", …) runs like a page.
    const std::string& page_name = parsed->positional[0];
    const PreferencePage* page = nullptr;
    if (page_name.starts_with("band:")) {
        page = find_preference_band(std::string_view(page_name).substr(5));
        if (!page) {
            std::fputs(
                "qm-inspect: the bands are band:custom-pairs, band:date-time, band:link-schemes and "
                "band:search-engine\n",
                stderr);
            return 2;
        }
    }
    // A band already has its page, so it gets index 0 merely to pass the range check below, and
    // the lookup by index is then skipped. For other words, one that does not parse leaves index
    // empty and is refused like a number out of range.
    const auto index = page ? std::optional<unsigned>(0) : parse_number<unsigned>(page_name);
    if (!index || *index >= preference_page_count) {
        std::fprintf(stderr, "qm-inspect: PAGE is 0 to %zu\n", preference_page_count - 1);
        return 2;
    }
    if (!page) page = find_preference_page(static_cast<std::uint8_t>(*index));
    if (!page) {
        std::fprintf(stderr, "qm-inspect: page %u (%s) is not built yet\n", *index,
                     std::string(preference_page_titles()[*index]).c_str());
        return 1;
    }

    ProfileStartInputs inputs;
    inputs.settings_dir = parsed->settings_dir;
    inputs.folders = profile_folders();
    inputs.now = system_clock().wall_now();
    ProfileSelection selection = select_profile_at_start(inputs);
    ProfileState profile = profile_state_from(selection);
    // The settings are moved out only after profile_state_from has read the selection; the other
    // order would hand it a moved-from record. settings_path is a separate member, so the next
    // line can still read it.
    Settings settings = std::move(selection.profile.settings);
    const std::optional<std::filesystem::path> path = selection.profile.settings_path;

    // The drafts as a new window loads them, then the ones given.
    PreferenceDrafts drafts;
    load_preference_drafts(settings, drafts);
    for (const auto& [name, value] : parsed->drafts) {
        if (!assign_draft(drafts, name, value)) {
            std::fprintf(stderr, "qm-inspect: unknown draft or value %s=%s\n", name.c_str(), value.c_str());
            return 2;
        }
    }

    // The ports below capture both by reference. status keeps its text from one click to the next,
    // while written is cleared before each click.
    std::string status;
    bool written = false;
    PreferencePorts ports;
    ports.persist = [&](const Settings& record) {
        PersistOutcome outcome = persist_settings_outcome(profile, record, path);
        // Without a settings path there is no file that could have been written, so a saved
        // outcome alone does not count.
        written = outcome.saved() && path.has_value();
        return outcome;
    };
    ports.set_status = [&status](std::string text) { status = std::move(text); };
    ports.pick_folder = [&](const std::string&, const std::optional<std::filesystem::path>&) {
        return parsed->pick_cancel ? std::nullopt : parsed->pick;
    };
    ports.ready_text = [](UiLanguage language) {
        return std::string(translate_label("Ready", effective_ui_language(language, {})));
    };
    // There is no default-apps settings page to open on this system.
    ports.open_default_apps = [] { return std::optional<std::string>("ms-settings:defaultapps has no handler here"); };
    ports.show_error = [](const std::string& title, const std::string& text) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    };
    ports.local_now = [] { return local_time_now(); };
    ports.profile = &profile;
    // The switch runs to its end before the click's line is printed.
    ports.start_profile_switch = [&](ProfileSwitchRequest request) -> std::optional<std::string> {
        // The channel has room for one result, so the worker can leave it there while this thread
        // waits in join; the receiver is read only after that. sender is moved into whichever of
        // the two starters is chosen.
        auto [sender, receiver] = make_channel<ProfileSwitchResult>(1);
        try {
            std::thread thread =
                request.custom ? start_custom_profile_thread(std::move(request.local_folder), std::move(request.chosen),
                                                             std::move(request.active), std::move(sender))
                               : start_local_profile_thread(std::move(request.local_folder), std::move(request.active),
                                                            std::move(sender));
            thread.join();
        } catch (const std::system_error& error) {
            return std::string(error.what());
        }
        // If the worker ended without sending a result, profile and status stay as they were and
        // the caller still sees no start error.
        if (auto result = receiver.try_recv()) {
            finish_profile_switch(profile, *result, [&status](std::string text) { status = std::move(text); });
        }
        return std::nullopt;
    };
    // The ports are moved in here, so from this point they are reached through engine.ports().
    PreferenceEngine engine(settings, drafts, std::move(ports));

    if (!clicking) {
        for (const PreferenceItem* item : page_items(*page)) {
            if (!is_offered(*item, engine.ports())) continue;
            if (mode == "labels" && is_control(*item)) {
                std::puts(item_label(*item, settings, drafts).c_str());
            } else if (mode == "texts" && item->kind == PreferenceItemKind::value_text) {
                std::puts(item_label(*item, settings, drafts).c_str());
            } else if (mode == "texts" && item->kind == PreferenceItemKind::live_text) {
                std::puts(item->live(engine).c_str());
            }
        }
        return 0;
    }
    const std::optional<std::string> message_draft = page_message_draft(*page);

    // Clicks run in order on the same engine, so a later one sees the drafts and settings left by
    // earlier ones. A label without a control ends the run, but the clicks before it have taken
    // effect and their lines are printed.
    for (std::size_t i = 1; i < parsed->positional.size(); ++i) {
        const PreferenceItem* control = find_control(*page, parsed->positional[i]);
        if (!control) {
            std::fprintf(stderr, "qm-inspect: no control %s on page %s\n", parsed->positional[i].c_str(),
                         page_name.c_str());
            return 1;
        }
        written = false;
        control->click(engine);
        nlohmann::ordered_json line;
        line["status"] = status;
        // Read after the click, so that a message set by the handler shows. A page without a
        // message draft prints an empty string.
        line["message"] = message_draft ? *find_draft(drafts, *message_draft) : std::string();
        line["saved"] = written;
        // The replace handler puts U+FFFD where a string is not valid UTF-8; with the default
        // strict handler dump would throw.
        std::puts(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    }
    return 0;
}

// The calls run during static initialisation, and the constant exists to give them a place to run.
// Because of the && chain, a registration that returns false stops those after it.
const bool registered = register_subcommand("prefs labels", "PAGE --settings-dir DIR [--draft NAME=VALUE]...",
                                            [](auto arguments) { return run_prefs("labels", arguments); }) &&
                        register_subcommand("prefs texts", "PAGE --settings-dir DIR [--draft NAME=VALUE]...",
                                            [](auto arguments) { return run_prefs("texts", arguments); }) &&
                        register_subcommand("prefs click",
                                            "PAGE LABEL... --settings-dir DIR [--draft NAME=VALUE]... "
                                            "[--pick PATH | --pick-cancel]",
                                            [](auto arguments) { return run_prefs("click", arguments); });

}  // namespace

}  // namespace quillmark::inspect
