// Small constructors for the page tables: one item, row or group per call.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "quillmark/preference_pages/preference_pages.hpp"

namespace quillmark::page_builders {

using Marked = std::function<bool(const Settings&)>;
using Click = std::function<void(PreferenceEngine&)>;

// The returned item stores two callbacks: marked is asked against a Settings object and click acts
// on the engine, so neither runs while the page table is being built. Members without an
// initializer here keep their defaults. Designated initializers must follow the member order of
// PreferenceItem, so reordering that struct breaks these builders.
inline PreferenceItem check(std::string text, Marked marked, Click click) {
    return {.kind = PreferenceItemKind::check,
            .text = std::move(text),
            .marked = std::move(marked),
            .click = std::move(click)};
}
inline PreferenceItem option(std::string text, Marked marked, Click click) {
    return {.kind = PreferenceItemKind::option,
            .text = std::move(text),
            .marked = std::move(marked),
            .click = std::move(click)};
}
inline PreferenceItem button(std::string text, Click click) {
    return {.kind = PreferenceItemKind::button, .text = std::move(text), .click = std::move(click)};
}
inline PreferenceItem value_text(std::function<std::string(const Settings&)> value) {
    return {.kind = PreferenceItemKind::value_text, .value = std::move(value)};
}
inline PreferenceItem note(std::string text, bool small = false) {
    return {.kind = PreferenceItemKind::note, .text = std::move(text), .small = small};
}
// The first argument is the key of the draft the field edits, not text to show; the placeholder
// goes into the item's text member. For example, field("link_schemes_text", "jira, vscode,
// obsidian", 420) edits link_schemes_text at width 420, and omitting the last argument gives 500.
inline PreferenceItem field(std::string draft, std::string placeholder, float width = 500) {
    return {
        .kind = PreferenceItemKind::field, .text = std::move(placeholder), .draft = std::move(draft), .width = width};
}
inline PreferenceItem message(std::string draft) {
    return {.kind = PreferenceItemKind::message, .draft = std::move(draft)};
}

inline PreferenceRow row(std::vector<PreferenceItem> items) { return {RowLayout::centred, std::move(items)}; }
// Items stacked one under the other, aligned to the start.
inline std::vector<PreferenceRow> column(std::vector<PreferenceItem> items) {
    std::vector<PreferenceRow> rows;
    // The vector was taken by value, so its items can be moved from; each becomes a row of its own
    // holding exactly one item. An empty input gives no rows.
    for (auto& item : items) rows.push_back({RowLayout::start, {std::move(item)}});
    return rows;
}
inline PreferenceGroup group(std::string title, std::vector<PreferenceRow> rows) {
    return {std::move(title), false, std::move(rows)};
}
// The restore button gets a row of its own, and the second member is true here where group()
// passes false.
inline PreferenceGroup defaults_group(PreferenceItem restore) {
    return {"Defaults", true, {row({std::move(restore)})}};
}

// Field is deduced from both the member pointer and the value, so the two types must match exactly
// or the call does not compile. The value is captured now, but the member is read from the
// settings handed in at each call.
template <class Field>
inline Marked editor_is(Field EditorPreferences::*member, Field value) {
    return [member, value](const Settings& settings) { return settings.editor.*member == value; };
}

// A check row over one switch of the editor group (the editor variant of the sequence).
inline PreferenceItem make_editor_toggle_row(std::string label, bool EditorPreferences::*member, std::string status) {
    return check(
        std::move(label), [member](const Settings& settings) { return settings.editor.*member; },
        [member, status = std::move(status)](PreferenceEngine& engine) {
            // The flip reads the member inside the change callback, so it inverts the value held
            // at click time, not one captured when the row was built. The status is passed as a
            // copy because the handler can be clicked again and needs its text each time.
            engine.change_editor([member](EditorPreferences& editor) { editor.*member = !(editor.*member); }, status);
        });
}

// An option that assigns one value of the editor group.
template <class Field>
inline PreferenceItem editor_option(std::string label, Field EditorPreferences::*member, Field value,
                                    std::string status) {
    // The same value feeds both the mark and the click, so the option shows as chosen exactly when
    // the setting equals what a click would assign.
    return option(std::move(label), editor_is(member, value),
                  [member, value, status = std::move(status)](PreferenceEngine& engine) {
                      engine.change_editor([member, value](EditorPreferences& editor) { editor.*member = value; },
                                           status);
                  });
}

// A change of one settings group that the group's normaliser follows.
template <class Group>
inline void change_normalized(PreferenceEngine& engine, Group Settings::*group, ChangeSteps steps,
                              void (*normalize)(Group&), const std::function<void(Group&)>& change,
                              std::string status) {
    // The group type is spelled out because a lambda gives the compiler nothing to deduce a
    // callback type from. The change function is captured by reference, so the callback must run
    // before this call returns.
    engine.change_group<Group>(
        group, steps,
        [&change, normalize](Group& values) {
            change(values);
            // Normalising comes second so that it sees the changed values. There is no null test
            // here, unlike in member_check and member_option, so callers must pass a real
            // function.
            normalize(values);
        },
        std::move(status));
}

// A check over one switch of a settings group; `normalize` runs after the change when given.
template <class Group>
inline PreferenceItem member_check(std::string label, Group Settings::*group, bool Group::*member, ChangeSteps steps,
                                   std::string status, void (*normalize)(Group&) = nullptr) {
    // The two member pointers apply from left to right: settings.*group selects the group, then
    // .*member selects the switch inside it.
    return check(
        std::move(label), [group, member](const Settings& settings) { return settings.*group.*member; },
        [group, member, steps, normalize, status = std::move(status)](PreferenceEngine& engine) {
            engine.change_group<Group>(
                group, steps,
                [member, normalize](Group& values) {
                    values.*member = !(values.*member);
                    // The normaliser works on the whole group after the flip, so it may adjust
                    // other members or even the switch itself.
                    if (normalize) normalize(values);
                },
                status);
        });
}

// An option that assigns one value of a settings group.
template <class Group, class Field>
inline PreferenceItem member_option(std::string label, Group Settings::*group, Field Group::*member, Field value,
                                    ChangeSteps steps, std::string status, void (*normalize)(Group&) = nullptr) {
    // The mark compares the stored value, so if normalize alters what was assigned, the mark
    // follows the normalised result and this option may stay unmarked after a click.
    return option(
        std::move(label), [group, member, value](const Settings& settings) { return settings.*group.*member == value; },
        [group, member, value, steps, normalize, status = std::move(status)](PreferenceEngine& engine) {
            engine.change_group<Group>(
                group, steps,
                [member, value, normalize](Group& values) {
                    values.*member = value;
                    if (normalize) normalize(values);
                },
                status);
        });
}

// A row of a caption and its options.
inline PreferenceRow captioned(std::string caption, std::vector<PreferenceItem> items) {
    // The caption goes in front of the options as an ordinary full-size note, so with no options
    // the row holds the caption alone.
    items.insert(items.begin(), note(std::move(caption)));
    return row(std::move(items));
}

// The port is optional: without a callback, the drafts still change and nobody is told.
inline void drafts_changed(PreferenceEngine& engine) {
    if (engine.ports().drafts_changed) engine.ports().drafts_changed();
}
// Stores the draft outcome on the page's message line; the handler's sentence only when written.
inline void report_saved(PreferenceEngine& engine, ChangeResult result, std::string& message, std::string saved_text) {
    // On any other result the message is left alone, which keeps whatever the save itself put
    // there. The notification below goes out either way, so a failure text is announced too.
    if (result == ChangeResult::saved) message = std::move(saved_text);
    drafts_changed(engine);
}
inline void set_status(PreferenceEngine& engine, std::string text) {
    if (engine.ports().set_status) engine.ports().set_status(std::move(text));
}
// The default formats into the three date/time drafts (the page's and the band's Reset defaults).
inline void fill_default_date_time_drafts(PreferenceDrafts& drafts) {
    const DateTimePreferences defaults = default_date_time_preferences();
    drafts.date_time_short_text = defaults.short_format;
    drafts.date_time_long_text = defaults.long_format;
    drafts.date_time_custom_text = defaults.custom_format;
}
inline LocalTime local_now(PreferenceEngine& engine) {
    // Without a clock port the result is a default-initialised LocalTime, not the current time.
    return engine.ports().local_now ? engine.ports().local_now() : LocalTime{};
}

inline PreferenceItem make_interface_toggle_row(std::string label, bool InterfacePreferences::*member,
                                                std::string status) {
    return check(
        std::move(label), [member](const Settings& settings) { return settings.interface.*member; },
        [member, status = std::move(status)](PreferenceEngine& engine) {
            // As in the editor variant, the flip happens on the value found at click time, and the
            // captured status is copied so that later clicks still have it.
            engine.change_interface([member](InterfacePreferences& group) { group.*member = !(group.*member); },
                                    status);
        });
}

}  // namespace quillmark::page_builders
