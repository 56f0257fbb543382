// The floating views over the main column: the Document Switcher overlay (while Ctrl+Tab
// switching) and the tab peek preview (while the pointer rests on a tab and the preference is
// on), and the window-level key filter that drives the switcher before the focused view sees
// the keys. Neither overlay takes the keyboard focus. Window thread only.
#pragma once

#include <QObject>

#include "window_core/app_state.hpp"

class QWidget;

namespace quillmark::app {

struct DocumentOverlays {
    QWidget* switcher = nullptr;
    QWidget* peek = nullptr;
};

// Builds both overlays as children of `root` (positioned in its coordinates).
DocumentOverlays build_document_overlays(AppState& state, QWidget& root);

// Routes the switcher keys of every widget in `window` to the window-level handlers.
class MainWindowKeyFilter : public QObject {
    Q_OBJECT

public:
    MainWindowKeyFilter(AppState& state, QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppState& state_;
    QWidget& window_;
};

}  // namespace quillmark::app
