/*
 * Selects the commands whose description, category or draft shortcut text contains the filter,
 * ignoring case, and returns their ids in ascending order.
 */
#include "quillmark/commands/shortcut_drafts.hpp"

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

std::vector<std::size_t> filter_shortcut_commands(std::string_view filter, const ShortcutPreferences& drafts) {
    // Trimming makes a filter of spaces empty, and an empty query keeps every command.
    const std::string query = unicode_lower(trim_unicode(filter));
    std::vector<std::size_t> ids;
    for (std::size_t id = 0; id < shortcut_command_count; ++id) {
        const auto holds = [&query](std::string_view text) {
            return unicode_lower(text).find(query) != std::string::npos;
        };
        const ShortcutCommand command = static_cast<ShortcutCommand>(id);
        if (query.empty() || holds(shortcut_command_description(command)) ||
            holds(shortcut_command_category(command)) || holds(drafts.texts[id])) {
            ids.push_back(id);
        }
    }
    return ids;
}

}  // namespace quillmark
