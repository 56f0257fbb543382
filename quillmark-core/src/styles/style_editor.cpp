/*
 * Moves one language and category override between the saved settings and the text fields of the
 * style editor. Loading fills the fields from the stored override or from theme defaults; applying
 * validates the fields, replaces the stored pair and normalises the list. Apply and reset then
 * push the list to the documents, persist it and bump the revision through the StyleEditorPorts
 * callbacks, which are each checked before being called. Problems end up in fields.message, and
 * the bool result tells whether the change was saved.
 */
#include "quillmark/styles/style_editor.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <expected>
#include <optional>
#include <utility>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

// Holds each value from 1 to 65 exactly once, in the order style_language_order returns them. A
// new entry needs the length changed here, in make_style_language_order and in style_languages.
constexpr std::array<std::uint8_t, 65> style_language_values = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 19, 21, 22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 45, 43,
    44, 47, 48, 49, 50, 51, 52, 53, 56, 57, 54, 46, 55, 58, 59, 60, 61, 62, 63, 64, 65,
};

constexpr std::array<LanguageId, 65> make_style_language_order() {
    std::array<LanguageId, 65> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<LanguageId>(style_language_values[i]);
    return order;
}

constexpr std::array<LanguageId, 65> style_languages = make_style_language_order();

// The noun brings its own leading space, so counted(1, " override") gives "1 override" and
// counted(3, " override") gives "3 overrides". Zero takes the plural.
std::string counted(int count, std::string_view noun) {
    std::string text = std::to_string(count);
    text += noun;
    if (count != 1) text += 's';
    return text;
}

// A whole number with at most one leading "+", nothing else, and no more than 255.
std::optional<std::uint8_t> parse_font_size(std::string_view text) {
    text = trim_unicode(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checking after each digit keeps value at 2559 or less before the test, so a long run of
        // digits cannot overflow. "300" is refused at its third digit, while "0012" passes as 12.
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// The override the fields describe, or the first refused field's message.
std::expected<SyntaxStyleOverride, std::string> override_from_fields(const StyleEditorFields& fields) {
    // Fields are checked in a fixed order and the first failure returns, so the user sees one
    // message at a time. Fields whose switch is off are not parsed and stay unset in the override.
    SyntaxStyleOverride entry{.language = fields.language, .category = fields.category};
    if (fields.foreground_on) {
        entry.style.foreground = parse_hex_color(fields.foreground);
        if (!entry.style.foreground) return std::unexpected(std::string("Foreground must use #RRGGBB notation."));
    }
    if (fields.background_on) {
        entry.style.background = parse_hex_color(fields.background);
        if (!entry.style.background) return std::unexpected(std::string("Background must use #RRGGBB notation."));
    }
    // Applied emphasis is always explicit, so the group ignores the painter's own weight and slant.
    entry.style.bold = fields.bold;
    entry.style.italic = fields.italic;
    entry.style.underline = fields.underline;
    if (fields.font_family_on) {
        const std::string_view family = trim_unicode(fields.font_family);
        // The length is counted in Unicode scalars after trimming, not in bytes, so a name in a
        // non-Latin script gets the same allowance. A name of spaces alone has length 0 and is
        // refused.
        const std::size_t length = utf8_scalar_count(family);
        if (length < 1 || length > max_style_font_family_chars)
            return std::unexpected("Font name must contain 1\u2013" + std::to_string(max_style_font_family_chars) +
                                   " characters.");
        entry.font_family = std::string(family);
    }
    if (fields.font_size_on) {
        const auto size = parse_font_size(fields.font_size);
        if (!size || *size < min_style_font_size || *size > max_style_font_size)
            return std::unexpected("Font size must be " + std::to_string(min_style_font_size) + "\u2013" +
                                   std::to_string(max_style_font_size) + ".");
        entry.font_size = size;
    }
    return entry;
}

// Erases every entry for the pair, so duplicates in the list go as well.
void remove_pair(std::vector<SyntaxStyleOverride>& overrides, LanguageId language, SyntaxCategory category) {
    std::erase_if(overrides, [&](const SyntaxStyleOverride& entry) {
        return entry.language == language && entry.category == category;
    });
}

// The list to the documents, then to the file.
PersistOutcome store_overrides(const Settings& settings, const StyleEditorPorts& ports) {
    if (ports.push_overrides) ports.push_overrides(settings.styles.overrides);
    // Without a persist port the result is a default-constructed outcome, and the callers judge it
    // through saved() like any other.
    return ports.persist ? ports.persist(settings) : PersistOutcome{};
}

// A write that did not happen keeps its own text in the message line and the status bar.
void report_unsaved(const PersistOutcome& outcome, StyleEditorFields& fields, const StyleEditorPorts& ports) {
    fields.message = outcome.text;
    if (ports.set_status) ports.set_status(outcome.text);
}

void bump(const StyleEditorPorts& ports) {
    if (ports.bump_revision) ports.bump_revision();
    if (ports.bump_trigger) ports.bump_trigger();
}

}  // namespace

std::span<const LanguageId> style_language_order() { return style_languages; }

// Bold, italic and underline count when they are ticked; the other four count by their switch,
// whatever their text holds.
int count_active_style_fields(const StyleEditorFields& fields) {
    return static_cast<int>(fields.foreground_on) + static_cast<int>(fields.background_on) +
           static_cast<int>(fields.bold) + static_cast<int>(fields.italic) + static_cast<int>(fields.underline) +
           static_cast<int>(fields.font_family_on) + static_cast<int>(fields.font_size_on);
}

std::string style_override_badge_text(int count) {
    return count == 0 ? std::string("Inherited style") : counted(count, " override");
}

std::string style_active_counter_text(int count) { return counted(count, " active override"); }

std::string style_pair_title(LanguageId language, SyntaxCategory category) {
    std::string title(language_display_name(language));
    title += " / ";
    title += token_group_display_name(category);
    return title;
}

// Bad input gives the default size rather than an error, since the preview runs on unfinished
// typing. Unlike parse_font_size it accepts fractions and does not trim: "12.5" parses as 12.5,
// while "12px" and " 12" give the default.
double style_preview_font_size(bool font_size_on, std::string_view typed) {
    if (!font_size_on) return style_preview_default_size;
    // One leading sign of either kind, as a person writes a number; from_chars takes only "-".
    std::string_view digits = typed;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        // After the "+" is removed, from_chars would still accept a "-", so "+-5" has to be turned
        // away here.
        if (digits.starts_with('-') || digits.starts_with('+')) return style_preview_default_size;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character it cannot use, so the end test rejects trailing
    // text. It also reads "inf" and "nan", which the finite test rejects before the clamp.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return style_preview_default_size;
    return std::clamp(value, style_preview_min_size, style_preview_max_size);
}

void load_style_editor_entry(const Settings& settings, StyleEditorFields& fields) {
    const Theme theme = settings.editor.theme;
    const SyntaxStyleOverride* stored =
        find_style_override(settings.styles.overrides, fields.language, fields.category);
    // A missing override is treated as an empty one, so each field below falls to its default with
    // its switch off.
    const SyntaxStyleOverride entry = stored ? *stored : SyntaxStyleOverride{};
    fields.foreground_on = entry.style.foreground.has_value();
    // The default colour is shown even though the switch is off, which gives the user a starting
    // value to edit.
    fields.foreground = entry.style.foreground ? format_hex_color(*entry.style.foreground)
                                               : std::string(default_style_foreground(theme, fields.category));
    fields.background_on = entry.style.background.has_value();
    fields.background = entry.style.background ? format_hex_color(*entry.style.background)
                                               : std::string(default_style_background(theme));
    // The stored value is optional, so unset and explicitly false both load as an unticked box.
    fields.bold = entry.style.bold == true;
    fields.italic = entry.style.italic == true;
    fields.underline = entry.style.underline == true;
    fields.font_family_on = entry.font_family.has_value();
    fields.font_family = entry.font_family.value_or(std::string(style_editor_default_font_family));
    fields.font_size_on = entry.font_size.has_value();
    fields.font_size = std::to_string(entry.font_size.value_or(settings.editor.font_size));
    fields.message.clear();
}

void open_style_editor_entry(const Settings& settings, StyleEditorFields& fields,
                             std::optional<LanguageId> active_language) {
    // Plain text or no active language leaves the language already chosen in the fields.
    if (active_language && *active_language != LanguageId::plain_text) fields.language = *active_language;
    load_style_editor_entry(settings, fields);
}

// Validation and the limit check come before any change, so a refused entry leaves the settings
// untouched. After that the override stays in the settings and has been pushed to the documents
// even when the save fails and false is returned.
bool apply_style_editor_entry(Settings& settings, StyleEditorFields& fields, const StyleEditorPorts& ports) {
    auto entry = override_from_fields(fields);
    if (!entry) {
        fields.message = std::move(entry.error());
        return false;
    }
    std::vector<SyntaxStyleOverride>& overrides = settings.styles.overrides;
    // Normalising keeps only the first 100 entries, so a new pair beyond them would be dropped
    // while Apply reported success.
    if (!find_style_override(overrides, fields.language, fields.category) && overrides.size() >= max_style_overrides) {
        fields.message = style_override_limit_text;
        return false;
    }
    // The old entry must go before the new one is added, or the pair would appear twice in the
    // list. Replacing an existing pair is allowed at the limit because the count does not grow.
    remove_pair(overrides, fields.language, fields.category);
    overrides.push_back(std::move(*entry));
    normalize_style_overrides(overrides);
    const PersistOutcome outcome = store_overrides(settings, ports);
    bump(ports);
    if (!outcome.saved()) {
        report_unsaved(outcome, fields, ports);
        return false;
    }
    fields.message = "Applied " + style_pair_title(fields.language, fields.category) + ".";
    if (ports.set_status) ports.set_status(std::string(style_applied_status));
    return true;
}

bool reset_style_override(Settings& settings, StyleEditorFields& fields, const StyleEditorPorts& ports) {
    remove_pair(settings.styles.overrides, fields.language, fields.category);
    normalize_style_overrides(settings.styles.overrides);
    const PersistOutcome outcome = store_overrides(settings, ports);
    // Loading clears fields.message, so it has to run before the reset text or the save error is
    // written below.
    load_style_editor_entry(settings, fields);
    if (outcome.saved())
        fields.message = style_reset_text;
    else
        report_unsaved(outcome, fields, ports);
    bump(ports);
    return outcome.saved();
}

}  // namespace quillmark
