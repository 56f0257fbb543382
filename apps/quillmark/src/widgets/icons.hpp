// The program's inline vector icons: seventeen SVG texts on a 24 x 24 view box, drawn as strokes
// in the current colour, so an icon takes the text colour of the view that holds it. The texts
// leave out the SVG namespace; `with_svg_namespace` adds it before rendering.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <array>
#include <string>
#include <string_view>

namespace quillmark::app {

enum class IconName : std::uint8_t {
    new_document,
    open_folder,
    save,
    print,
    undo,
    redo,
    scissors,
    copy,
    paste,
    find,
    word_wrap,
    read_only,
    show_all_characters,
    zoom_out,
    zoom_in,
    zoom_restore,
    document,
};

inline constexpr std::size_t icon_count = 17;

// The stored SVG text of an icon.
[[nodiscard]] std::string_view icon_svg(IconName name);

// The text with the SVG namespace declared on the first "<svg " tag; later ones are untouched.
[[nodiscard]] std::string with_svg_namespace(std::string_view svg);

// The icon drawn in `colour` (its alpha becomes the stroke's opacity) at `size` logical pixels.
[[nodiscard]] QPixmap render_icon(IconName name, const QColor& colour, int size, qreal device_pixel_ratio = 1.0);
[[nodiscard]] QIcon make_icon(IconName name, const QColor& colour, int size = 24);

}  // namespace quillmark::app
