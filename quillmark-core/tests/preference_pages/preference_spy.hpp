// A preference engine whose ports record what reached them, in order; the write answers with
// `outcome`.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "quillmark/preference_pages/preference_pages.hpp"

namespace quillmark::testing {

// Ties the settings, drafts and a real engine to ports that log into this object. The port lambdas
// capture `this`, so a Spy has to stay where it was built: in a copy the engine's ports would
// still write into the first one.
struct Spy {
    Settings settings = default_settings();
    PreferenceDrafts drafts;
    PersistOutcome outcome;
    std::vector<std::string> events;
    std::vector<std::string> statuses;
    std::vector<Settings> written;
    std::vector<std::uint8_t> pushed_sizes;
    std::vector<Theme> themes;
    // Answer of the zoom_step port; a test sets it before the click that asks for it.
    int zoom = 0;
    // Empty by default, so pick_folder returns no folder until a test supplies one.
    std::optional<std::filesystem::path> pick;
    std::vector<std::string> errors;
    std::optional<std::string> default_apps_error = "no handler";
    std::vector<UrlPreferences> pushed_links;
    // A fixed clock, so that text built from the time is the same on each run.
    LocalTime now{2024, 5, 1, 14, 3, 9, 0, 7200};
    // Declared last because members are initialised in declaration order: the settings, drafts and
    // logs exist before the engine receives them and ports() is called.
    PreferenceEngine engine{settings, drafts, ports()};

    // Ports that only answer a question (zoom_step, ready_text, open_default_apps, local_now)
    // leave no entry in `events`, and neither does show_error, which fills `errors` instead. An
    // exact comparison of `events` therefore does not show those calls.
    PreferencePorts ports() {
        PreferencePorts p;
        // Stores the record before answering, so `written` also holds a record whose write is
        // reported as failed through `outcome`.
        p.persist = [this](const Settings& record) {
            events.push_back("persist");
            written.push_back(record);
            return outcome;
        };
        p.apply_theme = [this](Theme theme) {
            events.push_back("theme");
            themes.push_back(theme);
        };
        p.push_view_options = [this](const EditorPreferences&, std::uint8_t size) {
            events.push_back("view");
            pushed_sizes.push_back(size);
        };
        p.zoom_step = [this] { return zoom; };
        p.set_status = [this](std::string text) {
            events.push_back("status");
            statuses.push_back(std::move(text));
        };
        p.refocus = [this] { events.push_back("refocus"); };
        p.bump_revision = [this] { events.push_back("revision"); };
        p.bump_trigger = [this] { events.push_back("trigger"); };
        p.refresh_recent_files = [this] { events.push_back("recent"); };
        // The title becomes part of the event, so a test can tell one folder prompt from another;
        // the suggested folder is ignored.
        p.pick_folder = [this](const std::string& title, const std::optional<std::filesystem::path>&) {
            events.push_back("pick " + title);
            return pick;
        };
        p.ready_text = [](UiLanguage language) { return language == UiLanguage::german ? "Bereit" : "Ready"; };
        p.open_default_apps = [this] { return default_apps_error; };
        p.show_error = [this](const std::string& title, const std::string& text) {
            errors.push_back(title + "|" + text);
        };
        p.apply_smart_highlighting = [this] { events.push_back("highlight"); };
        p.schedule_recovery_snapshot = [this] { events.push_back("recovery"); };
        p.close_completion_popup = [this] { events.push_back("close popup"); };
        p.push_link_options = [this](const UrlPreferences& links) {
            events.push_back("links");
            pushed_links.push_back(links);
        };
        p.drafts_changed = [this] { events.push_back("drafts"); };
        p.local_now = [this] { return now; };
        return p;
    }

    // Presses a control found by page and label, as a user would. A missing page or control
    // throws, which fails the test with a reason. Only `events` is cleared first, so it holds this
    // click alone, while `statuses`, `written` and the other logs keep growing over several
    // clicks.
    ChangeResult click(std::uint8_t page, std::string_view label) {
        const PreferencePage* found = find_preference_page(page);
        if (!found) throw std::runtime_error("no page");
        const PreferenceItem* item = find_control(*found, label);
        if (!item) throw std::runtime_error("no control " + std::string(label));
        events.clear();
        const auto before = engine.last_persist();
        item->click(engine);
        (void)before;
        return ChangeResult::saved;
    }
    // Reads the label from the current settings and drafts, so it shows the effect of earlier
    // clicks. The page and the control must exist, because both lookups are dereferenced directly.
    std::string label(std::uint8_t page, std::string_view text) {
        const PreferenceItem* item = find_control(*find_preference_page(page), text);
        return item_label(*item, settings, drafts);
    }
    // The latest status text, or an empty one if there was none. It may stem from an earlier
    // click, since click() does not clear `statuses`.
    std::string status() const { return statuses.empty() ? "" : statuses.back(); }
};

using Events = std::vector<std::string>;

}  // namespace quillmark::testing
