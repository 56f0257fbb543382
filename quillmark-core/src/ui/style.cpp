/*
 * Builds up visual settings field by field and merges one set over another. The setters fill
 * fields and return the same object, so calls chain and the last write to a field wins. on() and
 * for_class() store nested styles for a state or a class; both go through entry_for() and then
 * apply(), which calls them again for nested entries. An unset field means no opinion, so a merge
 * replaces values but does not clear them.
 */
#include "quillmark/ui/style.hpp"

#include <fmt/format.h>

namespace quillmark {
namespace {

// Takes the sides one at a time, so a source that sets just its left side leaves the other three
// in the target as they were.
template <typename T>
void merge_sides(Sides<T>& into, const Sides<T>& from) {
    if (from.left) into.left = from.left;
    if (from.top) into.top = from.top;
    if (from.right) into.right = from.right;
    if (from.bottom) into.bottom = from.bottom;
}

// Tests whether a value is present, not what it is: an optional holding 0 or false still overrides
// the target. That is how a merged set_outline(0) or set_bold(false) takes effect.
template <typename T>
void merge(std::optional<T>& into, const std::optional<T>& from) {
    if (from) into = from;
}

// Finds the entry for a key or appends an empty one, which keeps one entry per key for lists
// filled through here. The reference points into the vector, so use it before another entry is
// added: push_back may move the elements.
template <typename Entry, typename Key>
Style& entry_for(std::vector<Entry>& entries, Key key) {
    for (auto& entry : entries) {
        if constexpr (std::is_same_v<Entry, StateEntry>) {
            if (entry.state == key) return entry.style;
        } else {
            if (entry.cls == key) return entry.style;
        }
    }
    entries.push_back(Entry{key, Style{}});
    return entries.back().style;
}

}  // namespace

// Compares the states and classes vectors in order too, so two styles given the same state entries
// in a different order are not equal.
bool operator==(const Style&, const Style&) = default;

// Pixels and percentages share the one width field, so set_width(120) after full_width() leaves
// 120 px.
Style& Style::set_width(float v) {
    width = px(v);
    return *this;
}
Style& Style::set_height(float v) {
    height = px(v);
    return *this;
}
Style& Style::set_size(float w, float h) { return set_width(w).set_height(h); }
Style& Style::full_width() {
    width = percent(100);
    return *this;
}
Style& Style::full_height() {
    height = percent(100);
    return *this;
}
Style& Style::full_size() { return full_width().full_height(); }
Style& Style::set_width_percent(float v) {
    width = percent(v);
    return *this;
}
Style& Style::set_height_percent(float v) {
    height = percent(v);
    return *this;
}
Style& Style::set_min_width(float v) {
    min_width = v;
    return *this;
}
Style& Style::set_min_height(float v) {
    min_height = v;
    return *this;
}
Style& Style::set_max_width(float v) {
    max_width = v;
    return *this;
}
Style& Style::set_max_height(float v) {
    max_height = v;
    return *this;
}
Style& Style::set_padding(float v) {
    padding = {v, v, v, v};
    return *this;
}
// Leaves top and bottom alone, so it has to follow set_padding(), which writes all four:
// set_padding(5) then set_padding_x(8) gives 8 left and right, 5 top and bottom.
Style& Style::set_padding_x(float v) {
    padding.left = padding.right = v;
    return *this;
}
Style& Style::set_padding_y(float v) {
    padding.top = padding.bottom = v;
    return *this;
}
Style& Style::set_padding_left(float v) {
    padding.left = v;
    return *this;
}
Style& Style::set_padding_top(float v) {
    padding.top = v;
    return *this;
}
Style& Style::set_padding_right(float v) {
    padding.right = v;
    return *this;
}
Style& Style::set_padding_bottom(float v) {
    padding.bottom = v;
    return *this;
}
Style& Style::set_margin(float v) {
    margin = {v, v, v, v};
    return *this;
}
Style& Style::set_margin_left(float v) {
    margin.left = v;
    return *this;
}
Style& Style::set_margin_right(float v) {
    margin.right = v;
    return *this;
}
Style& Style::set_gap(float v) {
    gap = v;
    return *this;
}
Style& Style::row() {
    direction = Direction::row;
    return *this;
}
Style& Style::column() {
    direction = Direction::column;
    return *this;
}
Style& Style::display_flex() {
    display = Display::flex;
    return *this;
}
Style& Style::display_none() {
    display = Display::none;
    return *this;
}
// A false condition changes nothing; it does not bring back a style that is already
// display_none().
Style& Style::hide_when(bool condition) { return condition ? display_none() : *this; }
Style& Style::set_grow(float v) {
    grow = v;
    return *this;
}
Style& Style::set_shrink(float v) {
    shrink = v;
    return *this;
}
Style& Style::set_basis(float v) {
    basis = v;
    return *this;
}
Style& Style::items_centre() {
    items = ItemsAlign::centre;
    return *this;
}
Style& Style::items_start() {
    items = ItemsAlign::start;
    return *this;
}
Style& Style::justify_start() {
    justify = Justify::start;
    return *this;
}
Style& Style::justify_centre() {
    justify = Justify::centre;
    return *this;
}
Style& Style::justify_space_between() {
    justify = Justify::space_between;
    return *this;
}
Style& Style::absolute() {
    placement = StylePlacement::absolute;
    return *this;
}
Style& Style::set_inset_left(Length v) {
    inset.left = v;
    return *this;
}
Style& Style::set_inset_top(Length v) {
    inset.top = v;
    return *this;
}
Style& Style::set_inset_right(Length v) {
    inset.right = v;
    return *this;
}
Style& Style::set_z_index(int v) {
    z_index = v;
    return *this;
}
Style& Style::set_translate_x(float v) {
    translate_x = v;
    return *this;
}
Style& Style::set_shadow_blur(float v) {
    shadow_blur = v;
    return *this;
}
Style& Style::set_shadow_colour(Rgba c) {
    shadow_colour = c;
    return *this;
}
Style& Style::set_font_size(float v) {
    font_size = v;
    return *this;
}
Style& Style::set_bold(bool v) {
    bold = v;
    return *this;
}
Style& Style::set_line_height(float v) {
    line_height = v;
    return *this;
}
Style& Style::set_ellipsis() {
    ellipsis = true;
    return *this;
}
Style& Style::set_border(float v) {
    border = {v, v, v, v};
    return *this;
}
Style& Style::set_border_left(float v) {
    border.left = v;
    return *this;
}
Style& Style::set_border_top(float v) {
    border.top = v;
    return *this;
}
Style& Style::set_border_right(float v) {
    border.right = v;
    return *this;
}
Style& Style::set_border_bottom(float v) {
    border.bottom = v;
    return *this;
}
Style& Style::set_border_colour(Rgba c) {
    border_colour = c;
    return *this;
}
Style& Style::set_radius(float v) {
    radius = v;
    return *this;
}
Style& Style::set_outline(float v) {
    outline = v;
    return *this;
}
Style& Style::set_background(Rgba c) {
    background = c;
    return *this;
}
Style& Style::set_text_colour(Rgba c) {
    text_colour = c;
    return *this;
}
Style& Style::set_opacity(float v) {
    opacity = v;
    return *this;
}
Style& Style::set_cursor(Cursor c) {
    cursor = c;
    return *this;
}

// Merges into an existing entry instead of replacing it: a hover background followed by a hover
// border colour ends up as one hover entry with both.
Style& Style::on(StyleState s, const Style& settings) {
    entry_for(states, s).apply(settings);
    return *this;
}

Style& Style::for_class(StyleClass c, const Style& settings) {
    entry_for(classes, c).apply(settings);
    return *this;
}

// Lays the set fields of o over this style. A field added to Style needs a line here too, because
// on() and for_class() fill their entries through this call and would otherwise drop it silently.
Style& Style::apply(const Style& o) {
    merge(width, o.width);
    merge(height, o.height);
    merge(min_width, o.min_width);
    merge(min_height, o.min_height);
    merge(max_width, o.max_width);
    merge(max_height, o.max_height);
    merge_sides(padding, o.padding);
    merge_sides(margin, o.margin);
    merge(gap, o.gap);
    merge(direction, o.direction);
    merge(display, o.display);
    merge(grow, o.grow);
    merge(shrink, o.shrink);
    merge(basis, o.basis);
    merge(items, o.items);
    merge(justify, o.justify);
    merge(placement, o.placement);
    merge_sides(inset, o.inset);
    merge(z_index, o.z_index);
    merge(translate_x, o.translate_x);
    merge(shadow_blur, o.shadow_blur);
    merge(shadow_colour, o.shadow_colour);
    merge(font_size, o.font_size);
    merge(bold, o.bold);
    merge(line_height, o.line_height);
    merge(ellipsis, o.ellipsis);
    merge_sides(border, o.border);
    merge(border_colour, o.border_colour);
    merge(radius, o.radius);
    merge(outline, o.outline);
    merge(outline_colour, o.outline_colour);
    merge(background, o.background);
    merge(text_colour, o.text_colour);
    merge(opacity, o.opacity);
    merge(cursor, o.cursor);
    // Nested entries merge by key and recurse through apply(), so a hover inside a focus entry is
    // carried over as well.
    for (const auto& entry : o.states) on(entry.state, entry.style);
    for (const auto& entry : o.classes) for_class(entry.cls, entry.style);
    return *this;
}

// Sets a zero outline for focus and focus_visible. The hover settings must be in place beforehand,
// since focus gets a copy that later changes to hover do not reach.
Style& Style::no_focus_ring() {
    Style focus;
    focus.set_outline(0);
    // Hover is copied into the separate focus style first, because the on() call below may grow
    // states and leave this pointer dangling.
    if (const Style* hover = state(StyleState::hover)) focus.on(StyleState::hover, *hover);
    on(StyleState::focus, focus);
    return on(StyleState::focus_visible, Style{}.set_outline(0));
}

// Gives null when the state has no entry. The pointer aims into states and may become invalid once
// another state is added.
const Style* Style::state(StyleState s) const {
    for (const auto& entry : states) {
        if (entry.state == s) return &entry.style;
    }
    return nullptr;
}

const Style* Style::class_style(StyleClass c) const {
    for (const auto& entry : classes) {
        if (entry.cls == c) return &entry.style;
    }
    return nullptr;
}

// Leaves out the alpha when it is 255 and otherwise adds it in decimal: channels 128, 138, 152
// give #808A98 when opaque and #808A98/58 with alpha 58.
std::string describe_colour(Rgba c) {
    if (c.a == 255) return fmt::format("#{:02X}{:02X}{:02X}", c.r, c.g, c.b);
    return fmt::format("#{:02X}{:02X}{:02X}/{}", c.r, c.g, c.b, c.a);
}

}  // namespace quillmark
