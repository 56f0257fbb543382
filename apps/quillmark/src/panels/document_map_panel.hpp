// The Document Map page: the target document (the active view's, or the peeked tab's when the
// preference says so) drawn as bars, one per model row, with a frame over the lines its editor
// shows; pressing and dragging scrolls the active editor. The model is computed only while the
// page is drawn; over 8 MiB of text its one pass runs on a snapshot off the window thread and
// the previous model stays until the new one arrives. Window thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "editor/editor_access.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "quillmark/panels/document_map.hpp"
#include "quillmark/ui/side_panel_styles.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// The bars and frame, drawn from a model; press, drag and release navigate.
class DocumentMap : public QWidget {
public:
    explicit DocumentMap(QWidget* parent = nullptr);

    void set_model(DocumentMapModel model);
    void set_visible_lines(LineRange range);
    void set_colours(const DocumentMapColours& colours);
    [[nodiscard]] const DocumentMapModel& model() const { return model_; }
    [[nodiscard]] LineRange visible_lines() const { return visible_; }
    [[nodiscard]] bool dragging() const { return dragging_; }

    // Runs with the line under the pointer on a press, each move while dragging, and the release.
    std::function<void(std::uint64_t line)> on_navigate;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void navigate(double y);

    DocumentMapModel model_;
    LineRange visible_;
    DocumentMapColours colours_{};
    // The bars in view pixels, made again only when the model or the size changes.
    std::vector<MapRect> bars_;
    bool dragging_ = false;
};

struct MapTarget {
    std::optional<DocumentId> document;
    SplitPane pane = SplitPane::primary;
};
// The active view's document, or the peeked tab's while peeking and the preference is on.
[[nodiscard]] MapTarget document_map_target(EditorAccess editor);

// Above this much text the map's pass runs off the window thread.
inline constexpr std::size_t document_map_background_bytes = 8u << 20;

// The page, built once; `build_side_panel` places it as page 2.
[[nodiscard]] QWidget* build_document_map_panel(AppState& state, QWidget& parent);

// Scrolls the active editor (never the peeked one) to bring a line into view, opening folds that
// hide it; the focus stays where it is.
void document_map_navigate(DocumentAccess documents, std::uint64_t line);

}  // namespace quillmark::app
