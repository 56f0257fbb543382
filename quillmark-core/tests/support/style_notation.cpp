/*
 * Turns a look written in words into a Style and compares it with what the style functions return.
 * The text passes down through its separators: parse_style_notation splits at semicolons,
 * parse_clause peels off state and class names, parse_settings splits at commas, and setting maps
 * one phrase to a change of the Style. Braces lead back to the top, so a nested style can use the
 * whole notation. Mistakes in the text are reported as non-fatal test failures and reading goes
 * on. Before a comparison both sides are put in canonical order, and describe_style renders them
 * for the message.
 */
#include "style_notation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace quillmark::testing {
namespace {

// Strips spaces only; tabs and line breaks stay. The result is a view into the same characters,
// which must outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Splits at the separator outside braces.
std::vector<std::string_view> split_outside_braces(std::string_view text, char separator) {
    // Parts are views into `text`. Splitting "gap 7; hover: {bold; grow}" at ';' gives "gap 7" and
    // "hover: {bold; grow}": the second semicolon is at depth 1 and is left for a later call.
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        if (text[i] == '}') --depth;
        if (text[i] == separator && depth == 0) {
            parts.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(trim(text.substr(start)));
    // A trailing or doubled separator leaves an empty part, which setting() would otherwise report
    // as unknown.
    std::erase_if(parts, [](std::string_view part) { return part.empty(); });
    return parts;
}

// On a mismatch `text` stays as it was, which lets setting() try one prefix after another on the
// same view.
bool consume(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    text = trim(text);
    return true;
}

// The whole text has to be a number: for "12px" from_chars stops at 'p', so a failure is reported
// and the 12 read so far is returned. Text with no number at its start reports and gives 0.
// from_chars skips no leading spaces, hence the trim.
float number(std::string_view text) {
    text = trim(text);
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) ADD_FAILURE() << "not a number: " << text;
    return value;
}

// Keeps the unit: "full" is 100 percent, "50%" is 50 percent and a bare "50" is pixels.
Length length(std::string_view text) {
    text = trim(text);
    if (consume(text, "full")) return percent(100);
    if (text.ends_with("%")) return percent(number(text.substr(0, text.size() - 1)));
    return px(number(text));
}

// The table is rebuilt on each call because its colours come from the palette passed in. Names
// match exactly, and a new palette slot needs a row here before the notation can use it.
std::optional<Rgba> slot(const UiPalette& p, std::string_view name) {
    const std::pair<std::string_view, Rgba> slots[] = {
        {"text", p.text},     {"window", p.window},       {"surface", p.surface},       {"surface_alt", p.surface_alt},
        {"sunken", p.sunken}, {"hover", p.hover},         {"window_alt", p.window_alt}, {"field", p.field},
        {"stripe", p.stripe}, {"highlight", p.highlight}, {"accent", p.accent},         {"on_accent", p.on_accent}};
    for (const auto& [slot_name, colour] : slots) {
        if (slot_name == name) return colour;
    }
    return std::nullopt;
}

Rgba colour(std::string_view text, const UiPalette& p) {
    text = trim(text);
    // Compared before the alpha is split off, so "transparent" takes no " at " part.
    if (text == "transparent") return transparent;
    std::optional<float> alpha_percent;
    // For "text at 16 %" the name is cut at position 4, the amount "16 %" loses its sign, number()
    // trims the space left over and reads 16, and at_percent applies that to the slot "text". The
    // percent sign is optional.
    if (const auto at = text.find(" at "); at != std::string_view::npos) {
        std::string_view amount = trim(text.substr(at + 4));
        if (amount.ends_with("%")) amount.remove_suffix(1);
        alpha_percent = number(amount);
        text = trim(text.substr(0, at));
    }
    Rgba base;
    if (text.starts_with("#") && text.size() == 7) {
        std::uint32_t hex = 0;
        std::from_chars(text.data() + 1, text.data() + 7, hex, 16);
        base = rgb(hex);
    } else if (const auto found = slot(p, text)) {
        base = *found;
    } else {
        ADD_FAILURE() << "not a colour: " << text;
    }
    return alpha_percent ? at_percent(base, *alpha_percent) : base;
}

// Whole names are compared, so "focus visible" and "focus" are kept apart whatever the row order.
// None makes parse_clause try class_named next.
std::optional<StyleState> state_named(std::string_view name) {
    const std::pair<std::string_view, StyleState> names[] = {
        {"hover", StyleState::hover},       {"focus visible", StyleState::focus_visible},
        {"focus", StyleState::focus},       {"active", StyleState::active},
        {"disabled", StyleState::disabled}, {"selected", StyleState::selected}};
    for (const auto& [state_name, state] : names) {
        if (state_name == name) return state;
    }
    return std::nullopt;
}

std::optional<StyleClass> class_named(std::string_view name) {
    const std::pair<std::string_view, StyleClass> names[] = {{"buttons", StyleClass::buttons},
                                                             {"scroll handle", StyleClass::scroll_handle},
                                                             {"scroll track", StyleClass::scroll_track},
                                                             {"editor", StyleClass::editor},
                                                             {"gutter", StyleClass::gutter}};
    for (const auto& [class_name, cls] : names) {
        if (class_name == name) return cls;
    }
    return std::nullopt;
}

// Fixed phrases are compared whole; then prefixes are tried from top to bottom and the first match
// wins. A longer prefix therefore has to stand above the shorter one it begins with: were "padding
// " tested before "padding x ", "padding x 4" would hand "x 4" to number() and fail. The same
// holds for margin, border and outline.
void setting(Style& s, std::string_view text, const UiPalette& p) {
    std::string_view rest = text;
    if (text == "full width") {
        s.full_width();
    } else if (text == "full height") {
        s.full_height();
    } else if (text == "full size") {
        s.full_size();
    } else if (text == "row") {
        s.row();
    } else if (text == "column") {
        s.column();
    } else if (text == "display flex") {
        s.display_flex();
    } else if (text == "display none") {
        s.display_none();
    } else if (text == "items centre") {
        s.items_centre();
    } else if (text == "items start") {
        s.items_start();
    } else if (text == "justify start") {
        s.justify_start();
    } else if (text == "justify centre") {
        s.justify_centre();
    } else if (text == "justify space between") {
        s.justify_space_between();
    } else if (text == "grow") {
        s.set_grow(1);  // the tables write a plain grow for a share of 1
    } else if (text == "absolute") {
        s.absolute();
    } else if (text == "bold") {
        s.set_bold();
    } else if (text == "not bold") {
        s.set_bold(false);
    } else if (text == "ellipsis") {
        s.set_ellipsis();
    } else if (consume(rest, "size ")) {
        const auto x = rest.find(" x ");
        s.set_size(number(rest.substr(0, x)), number(rest.substr(x + 3)));
    } else if (consume(rest, "min width ")) {
        // The limits take a plain number, so "min width 50%" is reported; width, height and the
        // insets go through length() and accept a percentage or "full".
        s.set_min_width(number(rest));
    } else if (consume(rest, "min height ")) {
        s.set_min_height(number(rest));
    } else if (consume(rest, "max width ")) {
        s.set_max_width(number(rest));
    } else if (consume(rest, "max height ")) {
        s.set_max_height(number(rest));
    } else if (consume(rest, "width ")) {
        s.width = length(rest);
    } else if (consume(rest, "height ")) {
        s.height = length(rest);
    } else if (consume(rest, "padding x ")) {
        s.set_padding_x(number(rest));
    } else if (consume(rest, "padding y ")) {
        s.set_padding_y(number(rest));
    } else if (consume(rest, "padding left ")) {
        s.set_padding_left(number(rest));
    } else if (consume(rest, "padding top ")) {
        s.set_padding_top(number(rest));
    } else if (consume(rest, "padding right ")) {
        s.set_padding_right(number(rest));
    } else if (consume(rest, "padding bottom ")) {
        s.set_padding_bottom(number(rest));
    } else if (consume(rest, "padding ")) {
        s.set_padding(number(rest));
    } else if (consume(rest, "margin x ")) {
        s.margin.left = s.margin.right = number(rest);
    } else if (consume(rest, "margin y ")) {
        s.margin.top = s.margin.bottom = number(rest);
    } else if (consume(rest, "margin left ")) {
        s.margin.left = number(rest);
    } else if (consume(rest, "margin top ")) {
        s.margin.top = number(rest);
    } else if (consume(rest, "margin right ")) {
        s.margin.right = number(rest);
    } else if (consume(rest, "margin bottom ")) {
        s.margin.bottom = number(rest);
    } else if (consume(rest, "margin ")) {
        s.set_margin(number(rest));
    } else if (consume(rest, "gap ")) {
        s.set_gap(number(rest));
    } else if (consume(rest, "grow ")) {
        s.set_grow(number(rest));
    } else if (consume(rest, "shrink ")) {
        s.set_shrink(number(rest));
    } else if (consume(rest, "basis ")) {
        s.set_basis(number(rest));
    } else if (consume(rest, "inset left ")) {
        s.inset.left = length(rest);
    } else if (consume(rest, "inset top ")) {
        s.inset.top = length(rest);
    } else if (consume(rest, "inset right ")) {
        s.inset.right = length(rest);
    } else if (consume(rest, "inset bottom ")) {
        s.inset.bottom = length(rest);
    } else if (consume(rest, "z index ")) {
        s.set_z_index(static_cast<int>(number(rest)));
    } else if (consume(rest, "translate x ")) {
        s.set_translate_x(number(rest));
    } else if (consume(rest, "shadow blur ")) {
        s.set_shadow_blur(number(rest));
    } else if (consume(rest, "shadow colour ")) {
        // A colour may hold spaces itself, as in "text at 16 %", so all of the remainder is passed
        // on.
        s.set_shadow_colour(colour(rest, p));
    } else if (consume(rest, "font size ")) {
        s.set_font_size(number(rest));
    } else if (consume(rest, "line height ")) {
        s.set_line_height(number(rest));
    } else if (consume(rest, "border colour ")) {
        s.set_border_colour(colour(rest, p));
    } else if (consume(rest, "border top ")) {
        s.set_border_top(number(rest));
    } else if (consume(rest, "border right ")) {
        s.set_border_right(number(rest));
    } else if (consume(rest, "border bottom ")) {
        s.set_border_bottom(number(rest));
    } else if (consume(rest, "border left ")) {
        s.set_border_left(number(rest));
    } else if (consume(rest, "border ")) {
        s.set_border(number(rest));
    } else if (consume(rest, "radius ")) {
        s.set_radius(number(rest));
    } else if (consume(rest, "outline colour ")) {
        s.outline_colour = colour(rest, p);
    } else if (consume(rest, "outline ")) {
        s.set_outline(number(rest));
    } else if (consume(rest, "background ")) {
        s.set_background(colour(rest, p));
    } else if (consume(rest, "text colour ")) {
        s.set_text_colour(colour(rest, p));
    } else if (consume(rest, "opacity ")) {
        s.set_opacity(number(rest));
    } else if (consume(rest, "cursor ")) {
        const std::pair<std::string_view, Cursor> cursors[] = {{"default", Cursor::default_pointer},
                                                               {"pointer", Cursor::pointer},
                                                               {"text", Cursor::text},
                                                               {"column resize", Cursor::column_resize},
                                                               {"row resize", Cursor::row_resize}};
        // The projection compares the phrases only; `rest` is the whole remainder, so two-word
        // names such as "column resize" match.
        const auto found = std::ranges::find(cursors, rest, &std::pair<std::string_view, Cursor>::first);
        if (found == std::end(cursors))
            ADD_FAILURE() << "unknown cursor: " << rest;
        else
            s.set_cursor(found->second);
    } else {
        ADD_FAILURE() << "unknown setting: " << text;
    }
}

Style parse_settings(std::string_view text, const UiPalette& p);

// One clause: "name: clause" for a state or class entry, "{…}" for a whole style, else settings.
Style parse_clause(std::string_view text, const UiPalette& p) {
    text = trim(text);
    // Braces around the whole clause send their content back to the top level, where semicolons
    // and "no focus ring" are understood again.
    if (text.starts_with("{") && text.ends_with("}")) return parse_style_notation(text.substr(1, text.size() - 2), p);
    // A colon ends a name only when no brace comes before it; without a brace, find gives npos,
    // which is greater than the colon's position. "focus: hover: bold" splits at the first colon,
    // and the recursive call turns "hover: bold" into a hover entry inside the focus entry.
    if (const auto colon = text.find(':'); colon != std::string_view::npos && text.find('{') > colon) {
        const std::string_view name = trim(text.substr(0, colon));
        const std::string_view inner = text.substr(colon + 1);
        // The whole remainder belongs to the entry: in "hover: bold, grow" both settings land in
        // hover, and a semicolon is needed to return to the outer style.
        if (const auto state = state_named(name)) return std::move(Style{}.on(*state, parse_clause(inner, p)));
        if (const auto cls = class_named(name)) return std::move(Style{}.for_class(*cls, parse_clause(inner, p)));
    }
    // A misspelt name such as "hovr: bold" also ends up here and is reported by setting().
    return parse_settings(text, p);
}

// Settings act on one Style from left to right, so their order in the text matters where two touch
// the same field.
Style parse_settings(std::string_view text, const UiPalette& p) {
    Style style;
    for (std::string_view part : split_outside_braces(text, ',')) setting(style, part, p);
    return style;
}

// Orders the entries by enum value at this level, then inside each entry, since an entry's style
// can carry states and classes of its own. The loops take references because the nested styles are
// sorted in place.
void sort_entries(Style& style) {
    std::ranges::sort(style.states, {}, &StateEntry::state);
    std::ranges::sort(style.classes, {}, &ClassEntry::cls);
    for (auto& entry : style.states) sort_entries(entry.style);
    for (auto& entry : style.classes) sort_entries(entry.style);
}

// Appends "name value, " for a set field and nothing for an unset one. Enums appear as "#" and
// their number, to be looked up in the enum. The branches need if constexpr because one that reads
// value->unit, for example, would not compile for a float.
template <typename T>
void describe_optional(std::string& out, std::string_view name, const std::optional<T>& value) {
    if (!value) return;
    if constexpr (std::is_same_v<T, Rgba>) {
        out += fmt::format("{} {}, ", name, describe_colour(*value));
    } else if constexpr (std::is_same_v<T, Length>) {
        out += fmt::format("{} {}{}, ", name, value->value, value->unit == Length::Unit::percent ? "%" : "");
    } else if constexpr (std::is_enum_v<T>) {
        out += fmt::format("{} #{}, ", name, static_cast<int>(*value));
    } else {
        out += fmt::format("{} {}, ", name, *value);
    }
}

// Spells the sides with the words setting() reads, such as "padding left", so a message can be
// held against the table.
template <typename T>
void describe_sides(std::string& out, std::string_view name, const Sides<T>& sides) {
    describe_optional(out, fmt::format("{} left", name), sides.left);
    describe_optional(out, fmt::format("{} top", name), sides.top);
    describe_optional(out, fmt::format("{} right", name), sides.right);
    describe_optional(out, fmt::format("{} bottom", name), sides.bottom);
}

}  // namespace

// Each clause becomes a Style of its own and is applied to the result in text order. "no focus
// ring" has to be a clause by itself, at the top or inside braces; in "gap 7, no focus ring" it
// reaches setting() and is reported.
Style parse_style_notation(std::string_view text, const UiPalette& palette) {
    Style style;
    for (std::string_view clause : split_outside_braces(text, ';')) {
        if (clause == "no focus ring") {
            style.no_focus_ring();
        } else {
            style.apply(parse_clause(clause, palette));
        }
    }
    return style;
}

// Works on a copy, so the caller's entries keep their order.
Style canonical_style(Style style) {
    sort_entries(style);
    return style;
}

// Fields come in a fixed order and nested entries follow in parentheses, so the two texts of a
// failure can be read side by side. A field added to Style needs a line here; without it, a
// comparison that fails on that field alone would print two equal texts.
std::string describe_style(const Style& s) {
    std::string out;
    describe_optional(out, "width", s.width);
    describe_optional(out, "height", s.height);
    describe_optional(out, "min width", s.min_width);
    describe_optional(out, "min height", s.min_height);
    describe_optional(out, "max width", s.max_width);
    describe_optional(out, "max height", s.max_height);
    describe_sides(out, "padding", s.padding);
    describe_sides(out, "margin", s.margin);
    describe_optional(out, "gap", s.gap);
    describe_optional(out, "direction", s.direction);
    describe_optional(out, "display", s.display);
    describe_optional(out, "grow", s.grow);
    describe_optional(out, "shrink", s.shrink);
    describe_optional(out, "basis", s.basis);
    describe_optional(out, "items", s.items);
    describe_optional(out, "justify", s.justify);
    describe_optional(out, "placement", s.placement);
    describe_sides(out, "inset", s.inset);
    describe_optional(out, "z index", s.z_index);
    describe_optional(out, "translate x", s.translate_x);
    describe_optional(out, "shadow blur", s.shadow_blur);
    describe_optional(out, "shadow colour", s.shadow_colour);
    describe_optional(out, "font size", s.font_size);
    describe_optional(out, "bold", s.bold);
    describe_optional(out, "line height", s.line_height);
    describe_optional(out, "ellipsis", s.ellipsis);
    describe_sides(out, "border", s.border);
    describe_optional(out, "border colour", s.border_colour);
    describe_optional(out, "radius", s.radius);
    describe_optional(out, "outline", s.outline);
    describe_optional(out, "outline colour", s.outline_colour);
    describe_optional(out, "background", s.background);
    describe_optional(out, "text colour", s.text_colour);
    describe_optional(out, "opacity", s.opacity);
    describe_optional(out, "cursor", s.cursor);
    for (const auto& entry : s.states) {
        out += fmt::format("state #{}: ({}), ", static_cast<int>(entry.state), describe_style(entry.style));
    }
    for (const auto& entry : s.classes) {
        out += fmt::format("class #{}: ({}), ", static_cast<int>(entry.cls), describe_style(entry.style));
    }
    return out;
}

// The notation and the function get the same palette, so a slot named in the text and the same
// slot used by the function give the same colour. Slots that share a colour in one theme may
// differ in the other, which can expose a mix-up. EXPECT_EQ does not stop the loop, so later rows
// are still compared.
void expect_style_rows(std::initializer_list<StyleRow> rows) {
    for (const Theme theme : {Theme::light, Theme::dark}) {
        const UiPalette palette = make_ui_palette(theme);
        for (const StyleRow& row : rows) {
            const Style want = canonical_style(parse_style_notation(row.look, palette));
            const Style got = canonical_style(row.style(palette));
            EXPECT_EQ(got, want) << row.name << " (theme " << static_cast<int>(theme)
                                 << ")\n got: " << describe_style(got) << "\nwant: " << describe_style(want);
        }
    }
}

}  // namespace quillmark::testing
