// The Style Configurator's fields and the operations behind its buttons: fill the fields from the
// stored override of the selected (language, token group) or from the theme's defaults, check
// and store them as one override, or remove it. The fields outlive the window; nothing here is
// written to disk but through the persist port. A refused or failed write is reported as such,
// never with the success text. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/languages/style_palette.hpp"
#include "quillmark/settings/persist_settings.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark {

inline constexpr std::string_view style_editor_default_font_family = "Consolas";
inline constexpr std::size_t max_style_font_family_chars = 80;
inline constexpr std::uint8_t min_style_font_size = 6;
inline constexpr std::uint8_t max_style_font_size = 72;
// What the preview draws while no valid size is typed, and the range it draws typed sizes in.
inline constexpr double style_preview_default_size = 18;
inline constexpr double style_preview_min_size = 1;
inline constexpr double style_preview_max_size = 200;

inline constexpr std::string_view style_override_limit_text = "At most 100 style overrides can be stored.";
inline constexpr std::string_view style_reset_text = "Restored the built-in style.";
inline constexpr std::string_view style_applied_status = "Syntax style applied";

// The 65 languages in the order the Style Configurator lists them (plain text is not offered).
[[nodiscard]] std::span<const LanguageId> style_language_order();

// The selection and the typed fields; texts are kept as typed while their toggle is off.
struct StyleEditorFields {
    LanguageId language = LanguageId::ada;
    SyntaxCategory category = SyntaxCategory::comments;
    bool foreground_on = false;
    std::string foreground;
    bool background_on = false;
    std::string background;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool font_family_on = false;
    std::string font_family;
    bool font_size_on = false;
    std::string font_size;
    // The window's message line; empty shows its standing hint.
    std::string message;
    bool operator==(const StyleEditorFields&) const = default;
};

// Everything the operations reach outside the settings record. An empty port does nothing.
struct StyleEditorPorts {
    std::function<PersistOutcome(const Settings&)> persist;
    // A copy of the list to every open document in tab order (every view of it).
    std::function<void(const std::vector<SyntaxStyleOverride>&)> push_overrides;
    std::function<void(std::string)> set_status;
    std::function<void()> bump_revision;
    std::function<void()> bump_trigger;
};

// How many of the seven toggles are on (0 to 7).
[[nodiscard]] int count_active_style_fields(const StyleEditorFields& fields);
// "Inherited style" for none, else "N override" / "N overrides".
[[nodiscard]] std::string style_override_badge_text(int count);
// "N active override" / "N active overrides".
[[nodiscard]] std::string style_active_counter_text(int count);
// "Ada / Keywords".
[[nodiscard]] std::string style_pair_title(LanguageId language, SyntaxCategory category);

// The preview's font size: the typed number when its toggle is on and the text is a finite
// decimal number exactly as typed, held to 1..200 so font code never sees an absurd size;
// otherwise 18.
[[nodiscard]] double style_preview_font_size(bool font_size_on, std::string_view typed);

// Opening the window: the active document's language becomes the selection unless it is plain
// text (or no document is active); the token group stays. Then the fields are loaded.
void open_style_editor_entry(const Settings& settings, StyleEditorFields& fields,
                             std::optional<LanguageId> active_language);

// Every field but the selection from the stored override, else from the defaults; the message
// is emptied.
void load_style_editor_entry(const Settings& settings, StyleEditorFields& fields);

// The fields checked in order (foreground, background, font name, font size, room for a new
// pair) and stored as the selection's one override; the documents get the new list, then the
// file. False with the first refusal, or the write's own text, in the message line.
[[nodiscard]] bool apply_style_editor_entry(Settings& settings, StyleEditorFields& fields,
                                            const StyleEditorPorts& ports);

// The selection's override removed, the list stored and the fields reloaded from the defaults.
// False when the write was refused or failed (its text is then in the message line).
bool reset_style_override(Settings& settings, StyleEditorFields& fields, const StyleEditorPorts& ports);

}  // namespace quillmark
