/*
 * Joins the pages of four builder functions into one list, which is built once, and answers
 * questions about it. Callers look a page up by index, find a control on it by label, and ask for
 * an item's label, which depends on the settings and sometimes on the drafts. The item and page
 * pointers handed out refer into that shared list.
 */
#include "quillmark/preference_pages/preference_pages.hpp"

#include <array>

#include "quillmark/commands/menu_labels.hpp"

namespace quillmark {

namespace {

// The position is the page index: "Delimiter" is entry 19, and its page is built with index 19.
// Moving a title therefore means renumbering its page too.
constexpr std::array<std::string_view, preference_page_count> page_titles = {
    "General",
    "Toolbar",
    "Tab Bar",
    "Editing 1",
    "Editing 2",
    "Dark Mode",
    "Margins/Border/Edge",
    "New Document",
    "Default Directory",
    "Recent Files History",
    "File Association",
    "Language",
    "Indentation",
    "Highlighting",
    "Print",
    "Searching",
    "Backup",
    "Auto-Completion",
    "Multi-Instance & Date",
    "Delimiter",
    "Performance",
    "Cloud & Link",
    "Search Engine",
    "MISC.",
};

std::vector<PreferencePage> build_pages() {
    std::vector<PreferencePage> pages = editor_preference_pages();
    for (auto& page : file_preference_pages()) pages.push_back(std::move(page));
    for (auto& page : behaviour_preference_pages()) pages.push_back(std::move(page));
    for (auto& page : system_preference_pages()) pages.push_back(std::move(page));
    return pages;
}

}  // namespace

std::span<const std::string_view> preference_page_titles() { return page_titles; }

std::span<const PreferencePage> preference_pages() {
    // Built on the first call and never changed afterwards, so pointers to pages and items stay
    // valid for the rest of the run.
    static const std::vector<PreferencePage> pages = build_pages();
    return pages;
}

const PreferencePage* find_preference_page(std::uint8_t index) {
    for (const auto& page : preference_pages())
        if (page.index == index) return &page;
    return nullptr;
}

// A click action is what makes an item a control, so notes without one are passed over by
// find_control.
bool is_control(const PreferenceItem& item) { return static_cast<bool>(item.click); }

std::string item_label(const PreferenceItem& item, const Settings& settings) {
    // Marks that depend on drafts are judged against default drafts here. Callers that have the
    // live drafts should use the other overload.
    return item_label(item, settings, PreferenceDrafts{});
}

std::string item_label(const PreferenceItem& item, const Settings& settings, const PreferenceDrafts& drafts) {
    // draft_marked takes precedence over marked. Some options are built with an empty marked
    // function and rely on this order, since calling an empty std::function throws.
    const auto marked = [&] { return item.draft_marked ? item.draft_marked(settings, drafts) : item.marked(settings); };
    switch (item.kind) {
        case PreferenceItemKind::check:
            return format_toggle_status(marked(), item.text);
        case PreferenceItemKind::option:
            return marked_option_label(marked(), item.text);
        case PreferenceItemKind::value_text:
            return item.value(settings);
        case PreferenceItemKind::button:
        case PreferenceItemKind::note:
        case PreferenceItemKind::field:
        case PreferenceItemKind::message:
        case PreferenceItemKind::live_text:
            return item.text;
    }
    return item.text;
}

bool is_offered(const PreferenceItem& item, const PreferencePorts& ports) {
    return !item.offered || item.offered(ports);
}

std::vector<const PreferenceItem*> page_items(const PreferencePage& page) {
    std::vector<const PreferenceItem*> items;
    for (const auto& group : page.groups)
        for (const auto& row : group.rows)
            for (const auto& item : row.items) items.push_back(&item);
    return items;
}

// Labels can repeat on a page, so a suffix picks one of them: "Apply#2" is the second control
// labelled "Apply", and "Apply" alone is the first. Returns nullptr when there are fewer matches
// than asked for.
const PreferenceItem* find_control(const PreferencePage& page, std::string_view label) {
    std::size_t wanted = 1;
    if (const auto hash = label.rfind('#'); hash != std::string_view::npos && hash + 1 < label.size()) {
        std::size_t number = 0;
        bool digits = true;
        for (char c : label.substr(hash + 1)) {
            if (c < '0' || c > '9')
                digits = false;
            else
                number = number * 10 + static_cast<std::size_t>(c - '0');
        }
        // With "#0" or a suffix that is not a number, the label stays whole and is compared
        // including its '#'.
        if (digits && number > 0) {
            wanted = number;
            label = label.substr(0, hash);
        }
    }
    std::size_t seen = 0;
    for (const PreferenceItem* item : page_items(page)) {
        if (is_control(*item) && item->text == label && ++seen == wanted) return item;
    }
    return nullptr;
}

std::optional<std::string> page_message_draft(const PreferencePage& page) {
    for (const PreferenceItem* item : page_items(page))
        if (item->kind == PreferenceItemKind::message) return item->draft;
    return std::nullopt;
}

}  // namespace quillmark
