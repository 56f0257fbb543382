/*
 * Turns document, project tree, plugin, page setup and history data into the strings that the
 * interface shows. The functions keep no state between calls and can be called in any order; the
 * small helpers at the top join lists, test for blank text and format times. Missing input is not
 * an error here: it becomes a placeholder or an empty string. The formatted time also depends on
 * the local time zone of the process.
 */
#include "quillmark/ui/document_labels.hpp"

#include <fmt/format.h>

#include <ctime>

#include "quillmark/ui/status_texts.hpp"

namespace quillmark {
namespace {

constexpr std::string_view dash = "\u2014";
constexpr std::string_view dot_separator = " \u00B7 ";

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// An empty view counts as white space too, because the search then also returns npos. Only the
// ASCII white space characters are recognised.
bool only_white_space(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

std::string local_time_text(std::int64_t seconds) {
    // Times before the epoch give an empty text, as does a failed conversion below.
    if (seconds < 0) return {};
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return {};
    char buffer[32];
    // strftime returns 0 when the text does not fit, so the result would then be empty rather than
    // cut off. With a four-digit year it needs 16 characters.
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
    return std::string(buffer, n);
}

}  // namespace

std::string opened_status_text(std::string_view display_text) { return fmt::format("Opened {}", display_text); }

std::string open_failed_status_text(std::string_view display_text, std::string_view error) {
    return fmt::format("Could not open {}: {}", display_text, error);
}

SwitcherRowTexts switcher_row_texts(const std::optional<DocumentRowInput>& document, std::size_t row_index) {
    // A row whose document closed while the switcher was open keeps its badge.
    if (!document) return {"", "Unsaved document", fmt::format("{}", row_index + 1)};
    // The badge counts from 1, so row_index 0 is shown as "1".
    return {document->modified ? fmt::format("\u25CF {}", document->display_name) : document->display_name,
            document->display_path.value_or("Unsaved document"), fmt::format("{}", row_index + 1)};
}

WindowsRowTexts windows_row_texts(const DocumentRowInput& document, std::string_view language, std::size_t text_bytes,
                                  std::optional<std::int64_t> modified_time) {
    WindowsRowTexts row;
    // The unmodified prefix is two spaces, as many characters as the marker, so that names start
    // at the same character position.
    row.name = fmt::format("{}{}", document.modified ? "* " : "  ", document.display_name);
    row.path = document.display_path.value_or("");
    row.language = std::string(language);
    row.size = fmt::format("{}", text_bytes);
    // A time passed for a document without a path is ignored and the column stays empty.
    if (document.display_path && modified_time) row.modified = local_time_text(*modified_time);
    return row;
}

// The meaning of the flag depends on the kind: for a file it selects a bullet over a warning sign,
// otherwise a downward triangle over a rightward one. Depth 3 puts six spaces before the marker.
std::string project_tree_row_text(std::size_t depth, ProjectItemKind kind, bool flag, std::string_view name) {
    std::string_view marker;
    if (kind == ProjectItemKind::file) {
        marker = flag ? "\u2022" : "\u26A0";
    } else {
        marker = flag ? "\u25BE" : "\u25B8";
    }
    return fmt::format("{}{} {}", std::string(2 * depth, ' '), marker, name);
}

PluginDetailTexts plugin_detail_texts(const PluginDetailInput* plugin) {
    if (plugin == nullptr) {
        const std::string d(dash);
        return {d, d, d, d, d};
    }
    std::vector<std::string> lines;
    for (const auto& command : plugin->commands) {
        // A command "Sort" with selection scope and the capabilities "read" and "write" becomes
        // "Sort · selection · read, write". Without capabilities the second separator is dropped
        // as well.
        std::string line = fmt::format("{}{}{}", command.label, dot_separator,
                                       command.scope == PluginCommandScope::selection ? "selection" : "document");
        if (!command.capabilities.empty()) line += fmt::format("{}{}", dot_separator, join(command.capabilities, ", "));
        lines.push_back(std::move(line));
    }
    for (const auto& event : plugin->events) {
        std::string line = fmt::format("{}{}event", event.event_name, dot_separator);
        if (!event.capabilities.empty()) line += fmt::format("{}{}", dot_separator, join(event.capabilities, ", "));
        lines.push_back(std::move(line));
    }
    // Commands precede events in the joined lines, and a plugin with neither gets an empty text
    // there.
    return {fmt::format("{} {}", plugin->name, plugin->version),
            only_white_space(plugin->description) ? std::string("No description supplied.") : plugin->description,
            join(lines, "\n"), plugin->id, plugin->location};
}

std::array<std::string, 4> page_setup_choice_labels(bool a4, bool landscape) {
    return {marked_choice_label("Letter", !a4), marked_choice_label("A4", a4),
            marked_choice_label("Portrait", !landscape), marked_choice_label("Landscape", landscape)};
}

std::string history_entry_text(std::string_view preview, bool replacement_field) {
    // Outside the replacement field an empty preview stays empty.
    if (replacement_field && preview.empty()) return "(empty replacement)";
    return std::string(preview);
}

}  // namespace quillmark
