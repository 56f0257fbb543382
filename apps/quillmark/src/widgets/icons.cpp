#include "widgets/icons.hpp"

#include <QPainter>
#include <QSvgRenderer>

namespace quillmark::app {
namespace {

// Every icon: outline strokes of the current colour, no fill. `QM_ICON` gives the whole drawing
// round ends and joins; `QM_PLAIN` leaves them to each element.
#define QM_ICON(width, body)                                                                 \
    "<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"" width \
    "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">" body "</svg>"
#define QM_PLAIN(width, body) \
    "<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"" width "\">" body "</svg>"
#define QM_MAGNIFIER "<circle cx=\"10.5\" cy=\"10.5\" r=\"6.5\"/>"

constexpr std::array<std::string_view, icon_count> icon_texts{
    // new_document: a page with a folded corner and a plus
    QM_ICON("1.8", "<path d=\"M6 2.75h8l4 4V21.25H6zM14 2.75v4h4M9 13h6M12 10v6\"/>"),
    // open_folder: an open folder
    QM_ICON("1.8", "<path d=\"M3 7.5h7l2-2h9v13.75H3zM3 10h18M8 14.5h8\"/>"),
    // save: a floppy disk (round joins only)
    "<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.8\" "
    "stroke-linejoin=\"round\"><path d=\"M4 3h13l3 3v15H4zM8 3v6h8V3M8 21v-7h8v7\"/></svg>",
    // print: a printer
    QM_ICON("1.8", "<path d=\"M7 8V3h10v5M7 17H4V9h16v8h-3M7 14h10v7H7zM17 11h.01\"/>"),
    // undo: a counter-clockwise arrow
    QM_ICON("1.9", "<path d=\"M8 8H3V3M3.5 7.5A9 9 0 1 1 5 17\"/>"),
    // redo: a clockwise arrow
    QM_ICON("1.9", "<path d=\"M16 8h5V3m-.5 4.5A9 9 0 1 0 19 17\"/>"),
    // scissors: two rings and crossing blades
    QM_PLAIN("1.7",
             "<circle cx=\"6\" cy=\"18\" r=\"3\"/><circle cx=\"18\" cy=\"18\" r=\"3\"/>"
             "<path d=\"M8.5 16.3 18 3M15.5 16.3 6 3M11.2 12.5 13 15\" stroke-linecap=\"round\"/>"),
    // copy: two overlapping sheets
    QM_PLAIN("1.8",
             "<rect x=\"8\" y=\"8\" width=\"12\" height=\"13\" rx=\"1\"/>"
             "<path d=\"M16 8V3H4v13h4\" stroke-linejoin=\"round\"/>"),
    // paste: a clipboard with lines
    QM_ICON("1.8", "<path d=\"M8 5H4v16h16V5h-4M9 3h6v5H9zM8 13h8M8 17h6\"/>"),
    // find: a magnifier
    QM_PLAIN("1.9", QM_MAGNIFIER "<path d=\"m15.5 15.5 5 5\" stroke-linecap=\"round\"/>"),
    // word_wrap: lines with a return arrow
    QM_ICON("1.8", "<path d=\"M4 6h13a4 4 0 0 1 0 8H9m3-3-3 3 3 3M4 10h8M4 18h5\"/>"),
    // read_only: a padlock
    QM_PLAIN("1.8",
             "<rect x=\"5\" y=\"10\" width=\"14\" height=\"11\" rx=\"2\"/>"
             "<path d=\"M8 10V7a4 4 0 0 1 8 0v3M12 14v3\" stroke-linecap=\"round\"/>"),
    // show_all_characters: a pilcrow
    QM_ICON("1.8", "<path d=\"M12 21V4M12 4H9a4 4 0 0 0 0 8h9V4zM17 4v17\"/>"),
    // zoom_out: a magnifier with a minus
    QM_PLAIN("1.8", QM_MAGNIFIER "<path d=\"M7.5 10.5h6m2.8 5.8 4.2 4.2\" stroke-linecap=\"round\"/>"),
    // zoom_in: a magnifier with a plus
    QM_PLAIN("1.8", QM_MAGNIFIER "<path d=\"M7.5 10.5h6m-3-3v6m5.8 2.8 4.2 4.2\" stroke-linecap=\"round\"/>"),
    // zoom_restore: a magnifier with a one
    QM_PLAIN("1.8", QM_MAGNIFIER "<path d=\"M8.5 8.5h2v5m-2 0h4m3.8 2.8 4.2 4.2\" stroke-linecap=\"round\" "
                                 "stroke-linejoin=\"round\"/>"),
    // document: sheet with folded corner and three text lines
    QM_ICON("1.7",
            "<path d=\"M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z\"/>"
            "<path d=\"M14 3v5h5\"/><path d=\"M9 12h6\"/><path d=\"M9 15h6\"/><path d=\"M9 18h4\"/>"),
};

#undef QM_MAGNIFIER
#undef QM_PLAIN
#undef QM_ICON

}  // namespace

std::string_view icon_svg(IconName name) { return icon_texts[static_cast<std::size_t>(name)]; }

std::string with_svg_namespace(std::string_view svg) {
    constexpr std::string_view tag = "<svg ";
    std::string out(svg);
    const auto at = out.find(tag);
    if (at == std::string::npos) return out;
    out.insert(at + tag.size(), "xmlns=\"http://www.w3.org/2000/svg\" ");
    return out;
}

QPixmap render_icon(IconName name, const QColor& colour, int size, qreal device_pixel_ratio) {
    std::string text = with_svg_namespace(icon_svg(name));
    const std::string opaque = QColor(colour.rgb()).name(QColor::HexRgb).toStdString();
    for (auto at = text.find("currentColor"); at != std::string::npos; at = text.find("currentColor", at)) {
        text.replace(at, 12, opaque);
    }
    QSvgRenderer renderer(QByteArray::fromStdString(text));
    const int pixels = static_cast<int>(size * device_pixel_ratio + 0.5);
    QPixmap opaque_pixmap(pixels, pixels);
    opaque_pixmap.fill(Qt::transparent);
    QPainter painter(&opaque_pixmap);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.end();
    if (colour.alpha() == 255) {
        opaque_pixmap.setDevicePixelRatio(device_pixel_ratio);
        return opaque_pixmap;
    }
    // Strokes that cross must not add up: the whole drawing takes the alpha at once.
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    painter.begin(&pixmap);
    painter.setOpacity(colour.alphaF());
    painter.drawPixmap(0, 0, opaque_pixmap);
    painter.end();
    pixmap.setDevicePixelRatio(device_pixel_ratio);
    return pixmap;
}

QIcon make_icon(IconName name, const QColor& colour, int size) {
    QIcon icon;
    icon.addPixmap(render_icon(name, colour, size, 1.0));
    icon.addPixmap(render_icon(name, colour, size, 2.0));
    return icon;
}

}  // namespace quillmark::app
