// What the Style Configurator and the band windows keep beyond their own lifetime: the style
// fields (the selection and the typed texts) and the open pairs and search-engine windows. Held by the main
// window, created on first use. Window thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "quillmark/reactive/signal.hpp"
#include "quillmark/styles/style_editor.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

class SettingsDialogCells : public QObject {
public:
    using QObject::QObject;

    Signal<StyleEditorFields> style_editor;
    QPointer<QWidget> custom_pairs_window;
    QPointer<QWidget> search_engine_window;
};

// The main window's cells (the main window must exist).
[[nodiscard]] SettingsDialogCells& settings_dialog_cells(AppState& state);

}  // namespace quillmark::app
