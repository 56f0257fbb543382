// The look of one view as plain data: layout and paint settings applied in order (a later
// setting of a property replaces the earlier one), state entries layered on top while a state
// holds, and class entries that reach the buttons, scrollbars or editor inside the view. Sizes
// are logical pixels. Style functions build these values; one adapter in the program turns them
// into toolkit style sheets and layout settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

// A length in logical pixels or in per cent of the parent.
struct Length {
    enum class Unit : std::uint8_t { px, percent };
    float value = 0;
    Unit unit = Unit::px;

    friend constexpr bool operator==(const Length&, const Length&) = default;
};

constexpr Length px(float value) { return {value, Length::Unit::px}; }
constexpr Length percent(float value) { return {value, Length::Unit::percent}; }

template <typename T>
struct Sides {
    std::optional<T> left, top, right, bottom;

    friend constexpr bool operator==(const Sides&, const Sides&) = default;
};

enum class Direction : std::uint8_t { row, column };
enum class Display : std::uint8_t { flex, none };
enum class ItemsAlign : std::uint8_t { centre, start };
enum class Justify : std::uint8_t { start, centre, space_between };
enum class StylePlacement : std::uint8_t { in_flow, absolute };
enum class Cursor : std::uint8_t {
    default_pointer,
    pointer,
    text,
    column_resize,
    row_resize,
};

// In the order in which state entries apply when several hold at once.
enum class StyleState : std::uint8_t { hover, focus, selected, disabled, focus_visible, active };

// Views inside the styled view that a class entry reaches.
enum class StyleClass : std::uint8_t { buttons, scroll_handle, scroll_track, editor, gutter };

// A flag that style functions take at their call sites.
enum class Active : std::uint8_t { no, yes };

struct StateEntry;
struct ClassEntry;

struct Style {
    std::optional<Length> width, height;
    std::optional<float> min_width, min_height, max_width, max_height;
    Sides<float> padding, margin;
    std::optional<float> gap;
    std::optional<Direction> direction;
    std::optional<Display> display;
    std::optional<float> grow, shrink, basis;
    std::optional<ItemsAlign> items;
    std::optional<Justify> justify;
    std::optional<StylePlacement> placement;
    Sides<Length> inset;
    std::optional<int> z_index;
    std::optional<float> translate_x;
    std::optional<float> shadow_blur;
    std::optional<Rgba> shadow_colour;
    std::optional<float> font_size;
    std::optional<bool> bold;
    std::optional<float> line_height;
    std::optional<bool> ellipsis;
    Sides<float> border;
    std::optional<Rgba> border_colour;
    std::optional<float> radius;
    std::optional<float> outline;
    std::optional<Rgba> outline_colour;
    std::optional<Rgba> background;
    std::optional<Rgba> text_colour;
    std::optional<float> opacity;
    std::optional<Cursor> cursor;
    std::vector<StateEntry> states;
    std::vector<ClassEntry> classes;

    // Chainable setters, named after the settings they apply.
    Style& set_width(float v);
    Style& set_height(float v);
    Style& set_size(float w, float h);
    Style& full_width();
    Style& full_height();
    Style& full_size();
    Style& set_width_percent(float v);
    Style& set_height_percent(float v);
    Style& set_min_width(float v);
    Style& set_min_height(float v);
    Style& set_max_width(float v);
    Style& set_max_height(float v);
    Style& set_padding(float v);
    Style& set_padding_x(float v);
    Style& set_padding_y(float v);
    Style& set_padding_left(float v);
    Style& set_padding_top(float v);
    Style& set_padding_right(float v);
    Style& set_padding_bottom(float v);
    Style& set_margin(float v);
    Style& set_margin_left(float v);
    Style& set_margin_right(float v);
    Style& set_gap(float v);
    Style& row();
    Style& column();
    Style& display_flex();
    Style& display_none();
    // Ends the style with display none when the condition holds.
    Style& hide_when(bool condition);
    Style& set_grow(float v);
    Style& set_shrink(float v);
    Style& set_basis(float v);
    Style& items_centre();
    Style& items_start();
    Style& justify_start();
    Style& justify_centre();
    Style& justify_space_between();
    Style& absolute();
    Style& set_inset_left(Length v);
    Style& set_inset_top(Length v);
    Style& set_inset_right(Length v);
    Style& set_z_index(int v);
    Style& set_translate_x(float v);
    Style& set_shadow_blur(float v);
    Style& set_shadow_colour(Rgba c);
    Style& set_font_size(float v);
    Style& set_bold(bool v = true);
    Style& set_line_height(float v);
    Style& set_ellipsis();
    Style& set_border(float v);
    Style& set_border_left(float v);
    Style& set_border_top(float v);
    Style& set_border_right(float v);
    Style& set_border_bottom(float v);
    Style& set_border_colour(Rgba c);
    Style& set_radius(float v);
    Style& set_outline(float v);
    Style& set_background(Rgba c);
    Style& set_text_colour(Rgba c);
    Style& set_opacity(float v);
    Style& set_cursor(Cursor c);
    // Adds (or extends) a state entry; settings of the same state add up in order.
    Style& on(StyleState state, const Style& settings);
    // Adds (or extends) a class entry.
    Style& for_class(StyleClass cls, const Style& settings);
    // Applies another style's settings on top of these ones.
    Style& apply(const Style& other);
    // "No focus ring": focus keeps the hover look and no outline shows.
    Style& no_focus_ring();

    // The entry of a state or class, or null.
    [[nodiscard]] const Style* state(StyleState s) const;
    [[nodiscard]] const Style* class_style(StyleClass c) const;
    [[nodiscard]] bool hidden() const { return display == Display::none; }

    friend bool operator==(const Style&, const Style&);
};

struct StateEntry {
    StyleState state;
    Style style;

    friend bool operator==(const StateEntry&, const StateEntry&) = default;
};

struct ClassEntry {
    StyleClass cls;
    Style style;

    friend bool operator==(const ClassEntry&, const ClassEntry&) = default;
};

// A readable form for tests and qm-inspect: "background #FFFFFF, hover: (...)".
[[nodiscard]] std::string describe_colour(Rgba c);

}  // namespace quillmark
