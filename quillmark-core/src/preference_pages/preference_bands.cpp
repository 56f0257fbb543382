/*
 * Builds the four preference bands and handles several of their buttons. The band tables tie
 * fields and message lines to drafts by string key, while the handlers reach the same drafts
 * through engine.drafts(). Clear, reset and restore handlers change only drafts and ask the user
 * to choose Apply; the custom pairs are written to the settings by save_custom_pairs once every
 * slot has passed its checks. Handlers set the message before calling drafts_changed, so a
 * listener finds text and message already in step.
 */
#include "quillmark/preference_pages/preference_bands.hpp"

#include <set>

#include "preference_pages/page_builders.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

using namespace page_builders;

// There are three outcomes: an empty optional for empty text, the character when valid, or an
// error sentence naming the slot and side. Empty is therefore not an error here; the caller
// decides whether a half-filled pair is allowed.
std::expected<std::optional<char32_t>, std::string> parse_pair_character(std::string_view text, int slot,
                                                                         std::string_view side) {
    if (text.empty()) return std::nullopt;
    const Utf8Scalar scalar = decode_utf8_at(text, 0);
    // The decoded length must cover the whole text, which is measured in bytes. A two-byte
    // character such as « passes with 2 == 2, while "((" fails with 1 against 2. A letter followed
    // by a combining mark fails as well, being two scalars.
    if (scalar.well_formed && scalar.length == text.size() && !is_control_character(scalar.value)) return scalar.value;
    return std::unexpected("Pair " + std::to_string(slot) + " " + std::string(side) +
                           " value must be exactly one printable character.");
}

void save_custom_pairs(PreferenceEngine& engine) {
    PreferenceDrafts& drafts = engine.drafts();
    // Slots left empty keep this value-initialised pair and are saved that way, so applying with
    // all fields empty overwrites every stored pair.
    std::array<CustomAutoInsertPair, 3> slots{};
    // Openers must be unique across the slots; closers are not tracked, so two pairs may share
    // one.
    std::set<char32_t> openers;
    const auto refuse = [&](std::string message) {
        drafts.custom_pairs_message = std::move(message);
        drafts_changed(engine);
    };
    // Checking stops at the first fault, and nothing is stored until the loop has finished, so a
    // bad third slot also keeps the first two from being saved.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const int slot = static_cast<int>(i) + 1;
        auto open = parse_pair_character(drafts.custom_pair_open_text[i], slot, "opening");
        if (!open) return refuse(std::move(open.error()));
        auto close = parse_pair_character(drafts.custom_pair_close_text[i], slot, "closing");
        if (!close) return refuse(std::move(close.error()));
        if (open->has_value() != close->has_value())
            return refuse("Pair " + std::to_string(slot) + " needs both an opening and closing character.");
        // Both sides agree by now, so testing the opener alone is enough to recognise an empty
        // slot.
        if (!open->has_value()) continue;
        // The first star unwraps the expected and the second the optional. With "(" in slots 1 and
        // 3, the insert for slot 3 reports false and the save is refused.
        if (!openers.insert(**open).second) {
            // The character is a code point, so it has to be encoded as UTF-8 before it can be
            // joined to the message.
            std::string character;
            append_utf8(character, **open);
            return refuse("Opening character " + character + " is used more than once.");
        }
        // Pairs keep their slot position: filling only slot 2 leaves slots 1 and 3 at their
        // defaults instead of moving the pair up.
        slots[i] = CustomAutoInsertPair{*open, *close};
    }
    // The message draft is handed to the run as well, and report_saved replaces its text only when
    // the result is saved.
    const ChangeResult result = engine.run(
        plain_steps,
        [&slots](Settings& settings) {
            settings.auto_insert.custom_pairs = slots;
            return true;
        },
        "Custom matched pairs saved", &drafts.custom_pairs_message);
    report_saved(engine, result, drafts.custom_pairs_message, "Custom matched pairs saved.");
}

// Stored pairs stay in force until Apply, which then reads three empty slots and writes default
// pairs over them.
void clear_custom_pair_slots(PreferenceEngine& engine) {
    PreferenceDrafts& drafts = engine.drafts();
    for (auto& text : drafts.custom_pair_open_text) text.clear();
    for (auto& text : drafts.custom_pair_close_text) text.clear();
    drafts.custom_pairs_message = "Custom slots cleared; choose Apply to save.";
    drafts_changed(engine);
}

void restore_search_engine_draft(PreferenceEngine& engine) {
    PreferenceDrafts& drafts = engine.drafts();
    // The default comes from a freshly built Settings, the same source as the band's placeholder,
    // so the two cannot drift apart.
    drafts.search_engine_text = Settings{}.selection_actions.search_url_template;
    drafts.search_engine_message = "Default restored in the draft; choose Apply to save.";
    drafts_changed(engine);
}

void load_default_date_time_drafts(PreferenceEngine& engine) {
    PreferenceDrafts& drafts = engine.drafts();
    fill_default_date_time_drafts(drafts);
    drafts.date_time_message = "Default formats loaded; choose Apply to save.";
    drafts_changed(engine);
}

void clear_link_schemes_draft(PreferenceEngine& engine) {
    PreferenceDrafts& drafts = engine.drafts();
    drafts.link_schemes_text.clear();
    drafts.link_schemes_message = "Custom schemes cleared; choose Apply to save.";
    drafts_changed(engine);
}

namespace {

// A band's first group is its header row (the hint and its buttons, after the title); each
// group after it is one line of the bar, its rows side by side (the fields and the message line).
PreferencePage custom_pairs_band() {
    std::vector<PreferenceRow> header = {
        row({note("Each enabled slot needs exactly one opening and one closing character. Unicode punctuation is "
                  "supported.",
                  true),
             button("Apply", save_custom_pairs), button("Clear slots", clear_custom_pair_slots)})};
    std::vector<PreferenceRow> body;
    // Keys and captions count from 1, matching the slot numbers in the messages of
    // save_custom_pairs. The bound must stay equal to the size of its slots array, or a slot would
    // go unshown or unchecked.
    for (int slot = 1; slot <= 3; ++slot) {
        const std::string number = std::to_string(slot);
        body.push_back({RowLayout::start,
                        {note("Pair " + number), field("custom_pair_open_text." + number, "open", 65), note("\u2192"),
                         field("custom_pair_close_text." + number, "close", 65)}});
    }
    body.push_back({RowLayout::start, {message("custom_pairs_message")}});
    return PreferencePage{0, "Custom matched pairs", {group("", std::move(header)), group("", std::move(body))}};
}

PreferencePage date_time_band() {
    std::vector<PreferenceRow> header = {
        row({note("Formats take strftime-style directives such as %Y, %m, %d, %H, %M, %S and %:z. Changes persist "
                  "across restarts.",
                  true),
             button("Apply", save_date_time_formats), button("Reset defaults", load_default_date_time_drafts)})};
    // The format rows come ready-made from date_format_rows, so the message line gets a group of
    // its own instead of being appended to the body as in the other bands.
    std::vector<PreferenceRow> status = {{RowLayout::start, {message("date_time_message")}}};
    return PreferencePage{
        0,
        "Date/time insertion formats",
        {group("", std::move(header)), group("", date_format_rows(RowLayout::below)), group("", std::move(status))}};
}

PreferencePage link_schemes_band() {
    std::vector<PreferenceRow> header = {
        row({note("Enter comma-separated scheme names such as jira, vscode, or obsidian. Built-in web and system "
                  "schemes remain available.",
                  true),
             button("Apply", save_custom_link_schemes), button("Clear", clear_link_schemes_draft)})};
    std::vector<PreferenceRow> body = {{RowLayout::start, {field("link_schemes_text", "jira, vscode, obsidian", 420)}},
                                       {RowLayout::start, {message("link_schemes_message")}}};
    return PreferencePage{
        0, "Custom clickable-link schemes", {group("", std::move(header)), group("", std::move(body))}};
}

PreferencePage search_engine_band() {
    std::vector<PreferenceRow> header = {
        row({note("Use {query} where the percent-encoded selected text belongs. Only HTTP and HTTPS templates are "
                  "accepted.",
                  true),
             button("Apply", save_search_url_template), button("Restore default", restore_search_engine_draft)})};
    std::vector<PreferenceRow> body = {
        {RowLayout::start, {field("search_engine_text", Settings{}.selection_actions.search_url_template, 620)}},
        {RowLayout::start, {message("search_engine_message")}}};
    return PreferencePage{0, "On Selection search engine", {group("", std::move(header)), group("", std::move(body))}};
}

}  // namespace

// All four bands are built on the first call, whichever name is asked for, and later calls return
// pointers to the same constant pages, so callers must not free them. Names match exactly,
// including case; an unknown name gives a null pointer, which callers must check.
const PreferencePage* find_preference_band(std::string_view name) {
    static const PreferencePage custom_pairs = custom_pairs_band();
    static const PreferencePage date_time = date_time_band();
    static const PreferencePage link_schemes = link_schemes_band();
    static const PreferencePage search_engine = search_engine_band();
    if (name == "custom-pairs") return &custom_pairs;
    if (name == "date-time") return &date_time;
    if (name == "link-schemes") return &link_schemes;
    if (name == "search-engine") return &search_engine;
    return nullptr;
}

}  // namespace quillmark
