// What the side pages share: the header strip (bold title and a close button) and the block a
// page shows instead of its content when it has nothing to show (a glyph, a bold title, a hint
// and, for some states, one button; texts from the core's empty-state table).
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "quillmark/panels/panel_empty_state.hpp"
#include "window_core/app_state.hpp"

class QPushButton;
class QVBoxLayout;

namespace quillmark::app {

class PlainLabel;

// The tab-button look in the current theme (page strip, bottom switch, Function List toggles),
// lit while `lit`; the button is checked exactly then. Reading subscribes an effect to the theme.
void apply_tab_look(AppState& state, QPushButton& button, bool lit);

// Adds the header strip to the page's column; the close button ("×", 24 × 24) is named `close_name`.
QPushButton* add_panel_header(QVBoxLayout& column, QWidget& panel, const QString& title, const QString& close_tooltip,
                              const QString& close_name, std::function<void()> on_close);

class EmptyStateCard : public QWidget {
public:
    // `on_button` runs when the state's button (if it has one) is clicked.
    EmptyStateCard(std::function<void()> on_button, QWidget* parent = nullptr);
    // Shows the texts of a state; none hides the card.
    void show_state(const std::optional<PanelEmptyState>& state);
    [[nodiscard]] QPushButton* button() const { return button_; }

private:
    PlainLabel* glyph_;
    PlainLabel* title_;
    PlainLabel* body_;
    QPushButton* button_;
};

}  // namespace quillmark::app
