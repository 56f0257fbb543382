// The marker layer of an editor view's gutter: bookmark dots, fold triangles and the green bars
// around hidden lines, painted over the component's own margins from the document's styling
// record, and the clicks on those markers. The component only shows the document's own fold
// model: its line visibility is set from the merged hidden-line list, never from its folding.
// Window thread only.
#pragma once

#include <QColor>
#include <QWidget>

class QMouseEvent;
class QPainter;

#include <cstddef>
#include <functional>
#include <optional>

#include "quillmark/editing/gutter_marks.hpp"
#include "widgets/editor_style_adapter.hpp"

namespace quillmark::app {

class AppState;
class EditorView;
struct DocumentStyling;

// The gutter's left margin (bookmark dots) and right margin (fold and hidden-line markers).
inline constexpr double gutter_left_margin = gutter_left_margin_width;
inline constexpr double gutter_right_margin = gutter_right_margin_width;
inline const QColor hidden_lines_marker_color{0x30, 0xB0, 0x5D, 255};

enum class GutterMarkerKind : std::uint8_t { bookmark = 0, fold = 1, hidden_block_boundary = 2 };

// Paints the markers of the visible lines; transparent to the mouse. Lives over the view's
// viewport and follows its size.
class GutterMarkLayer : public QWidget {
    Q_OBJECT

public:
    using MarksForLine = std::function<GutterMarks(std::size_t line, std::size_t line_start)>;
    // Answers whether the click on a marker was handled.
    using MarkerClick = std::function<bool(std::size_t line, std::size_t line_start, GutterMarkerKind kind)>;
    GutterMarkLayer(EditorView& view, MarksForLine marks, MarkerClick click);

    // The gutter's width: all margins of the view together.
    [[nodiscard]] int gutter_width() const;
    // The document line shown at a viewport y, or none below the last line.
    [[nodiscard]] std::optional<std::size_t> line_at(int y) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A component line as the document has it: its line, the line's start offset, and whether
    // the component line is its first piece (every line is, unless it is shown in pieces).
    struct ShownLine {
        std::size_t line = 0;
        std::size_t start = 0;
        bool first_piece = true;
    };
    [[nodiscard]] ShownLine shown_line(long component_line) const;
    bool handle_press(const QMouseEvent& event);
    std::optional<double> paint_current_line_band(QPainter& painter, int width, const QRect& area);
    // The number of a line over its row of the number margin (none: the row is cleared).
    void paint_line_number(QPainter& painter, double top, std::optional<std::size_t> line, bool on_band);

    EditorView& view_;
    QWidget* viewport_ = nullptr;
    MarksForLine marks_;
    MarkerClick click_;
};

// Gives a freshly built view its marker layer, its marker clicks and the document's current
// line visibility.
void attach_editor_gutter(AppState& state, EditorView& view);

// Makes the view show exactly the lines that the styling leaves visible, fits the number margin
// to the line count and repaints markers.
void apply_line_layout(EditorView& view, const DocumentStyling& styling);

// Repaints the view's markers only.
void repaint_gutter_marks(EditorView& view);

}  // namespace quillmark::app
