#include "ui/icons.hpp"

#include <QPainter>
#include <QSvgRenderer>

namespace quillmark::app {
namespace {

// Every icon: outline strokes of the current colour, no fill.
#define QM_ICON(width, body)                                                                 \
    "<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"" width \
    "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">" body "</svg>"

constexpr std::array<std::string_view, icon_count> icon_texts{
    // new_document: sheet with folded corner and a plus
    QM_ICON("1.8",
            "<path d=\"M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z\"/>"
            "<path d=\"M14 3v5h5\"/><path d=\"M12 11v6\"/><path d=\"M9 14h6\"/>"),
    // open_folder: folder with a line across its front
    QM_ICON("1.8",
            "<path d=\"M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z\"/>"
            "<path d=\"M3 11h18\"/>"),
    // save: floppy disk with shutter and label (round joins only)
    "<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.8\" "
    "stroke-linejoin=\"round\"><path d=\"M5 3h11l4 4v12a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V5a2 2 0 0 1 1-2z\"/>"
    "<path d=\"M8 3v5h7V3\"/><rect x=\"7\" y=\"13\" width=\"10\" height=\"6\"/></svg>",
    // print: printer with paper tray and status dot
    QM_ICON("1.8",
            "<path d=\"M7 9V3h10v6\"/><rect x=\"3\" y=\"9\" width=\"18\" height=\"8\" rx=\"2\"/>"
            "<path d=\"M7 14h10v7H7z\"/><circle cx=\"17.5\" cy=\"12\" r=\"0.6\"/>"),
    // undo: arrow head top left, arc turning back counter-clockwise
    QM_ICON("1.9", "<path d=\"M9 4L4 9l5 5\"/><path d=\"M4 9h10a6 6 0 0 1 0 12h-3\"/>"),
    // redo: the mirror image
    QM_ICON("1.9", "<path d=\"M15 4l5 5-5 5\"/><path d=\"M20 9H10a6 6 0 0 0 0 12h3\"/>"),
    // scissors: two circles of radius 3 and crossing blades
    QM_ICON("1.7",
            "<circle cx=\"6\" cy=\"18\" r=\"3\"/><circle cx=\"18\" cy=\"18\" r=\"3\"/>"
            "<path d=\"M8.2 15.8L19 3\"/><path d=\"M15.8 15.8L5 3\"/>"),
    // copy: rounded rectangle in front of a second sheet
    QM_ICON("1.8",
            "<rect x=\"9\" y=\"9\" width=\"12\" height=\"12\" rx=\"2\"/>"
            "<path d=\"M5 15H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v1\"/>"),
    // paste: clipboard with clip and two text lines
    QM_ICON("1.8",
            "<path d=\"M9 4H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V6a2 2 0 0 0-2-2h-3\"/>"
            "<rect x=\"9\" y=\"2\" width=\"6\" height=\"4\" rx=\"1\"/><path d=\"M8 12h8\"/><path d=\"M8 16h6\"/>"),
    // find: magnifier, circle of radius 6.5 and a handle
    QM_ICON("1.9", "<circle cx=\"10.5\" cy=\"10.5\" r=\"6.5\"/><path d=\"M15.5 15.5L21 21\"/>"),
    // word_wrap: three lines, the top one wrapping back by a curved arrow
    QM_ICON("1.8",
            "<path d=\"M3 6h15a3 3 0 0 1 0 6h-5\"/><path d=\"M15 10l-2 2 2 2\"/><path d=\"M3 12h6\"/>"
            "<path d=\"M3 18h12\"/>"),
    // read_only: padlock with a keyhole line
    QM_ICON("1.8",
            "<rect x=\"5\" y=\"11\" width=\"14\" height=\"10\" rx=\"2\"/><path d=\"M8 11V7a4 4 0 0 1 8 0v4\"/>"
            "<path d=\"M12 15v2\"/>"),
    // show_all_characters: a pilcrow
    QM_ICON("1.8", "<path d=\"M13 4v16\"/><path d=\"M17 4v16\"/><path d=\"M19 4H10a4 4 0 0 0 0 8h3\"/>"),
    // zoom_out: magnifier with a minus
    QM_ICON("1.8",
            "<circle cx=\"10.5\" cy=\"10.5\" r=\"6.5\"/><path d=\"M15.5 15.5L21 21\"/><path d=\"M7.5 10.5h6\"/>"),
    // zoom_in: magnifier with a plus
    QM_ICON("1.8",
            "<circle cx=\"10.5\" cy=\"10.5\" r=\"6.5\"/><path d=\"M15.5 15.5L21 21\"/><path d=\"M7.5 10.5h6\"/>"
            "<path d=\"M10.5 7.5v6\"/>"),
    // zoom_restore: magnifier with a figure one
    QM_ICON("1.8",
            "<circle cx=\"10.5\" cy=\"10.5\" r=\"6.5\"/><path d=\"M15.5 15.5L21 21\"/>"
            "<path d=\"M9.5 8.5l1.5-1v6\"/>"),
    // document: sheet with folded corner and three text lines
    QM_ICON("1.7",
            "<path d=\"M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z\"/>"
            "<path d=\"M14 3v5h5\"/><path d=\"M9 12h6\"/><path d=\"M9 15h6\"/><path d=\"M9 18h4\"/>"),
};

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
